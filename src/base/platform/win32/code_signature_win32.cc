/*
 * Decides whether a program file's Authenticode signature is acceptable. The system's trust check
 * must pass on the open handle, the signer must be meant for code signing, every chain certificate
 * must be valid now, and the chain must reach a certificate of the bundled PEM file. Each refusal
 * is an access-denied Status whose message names the step that failed.
 */
#include "base/platform/code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "base/platform/file.h"
#include "base/platform/trust_anchors.h"

namespace tarvo::platform {
namespace {

// Both the code and the system number are kErrorAccessDenied, since no system call failed; the
// reason goes to the message.
Status refused(std::string reason) { return Status(kErrorAccessDenied, kErrorAccessDenied, std::move(reason)); }

std::string hex_code(unsigned long code) {
  char text[16];
  // Eight hex digits after 0x fit the buffer with its NUL: 5 prints as 0x00000005.
  std::snprintf(text, sizeof(text), "0x%08lX", code);
  return text;
}

// Appends the file to *out in 64 KiB pieces; false when it cannot be opened or a read fails.
bool read_whole_file(const std::string& path, std::string* out) {
  const Result<ScopedFile> file = open_file(path, "rb");
  if (!file.ok()) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file.value().get())) > 0) out->append(buffer, n);
  return std::ferror(file.value().get()) == 0;
}

std::string der_of(PCCERT_CONTEXT certificate) {
  return std::string(reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded);
}

// codeSigning among the extended key usages, and digitalSignature among
// the key usages when the certificate limits them at all.
std::string signer_purpose_problem(PCCERT_CONTEXT signer) {
  DWORD size = 0;
  // The first call, with no buffer, asks for the size; it fails when the certificate carries no
  // extended key usage extension, which counts as no code signing.
  if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) {
    return "the signer has no extended key usage for code signing";
  }
  std::vector<unsigned char> buffer(size);
  auto* usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
  if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) {
    return "the signer's extended key usage cannot be read";
  }
  bool code_signing = false;
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    if (std::string(usage->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_CODE_SIGNING) code_signing = true;
  }
  if (!code_signing) return "the signer is not meant for code signing";
  BYTE key_usage[2] = {};
  // CertGetIntendedKeyUsage is false when the certificate has no key usage extension, which leaves
  // every usage allowed; the digital signature bit is in the first byte.
  if (CertGetIntendedKeyUsage(X509_ASN_ENCODING, signer->pCertInfo, key_usage, sizeof(key_usage)) &&
      (key_usage[0] & CERT_DIGITAL_SIGNATURE_KEY_USAGE) == 0) {
    return "the signer's key usage leaves out digital signatures";
  }
  return "";
}

// Checked here too: Wine's trust check lets expired certificates pass.
bool chain_valid_now(const CRYPT_PROVIDER_SGNR* signer) {
  for (DWORD i = 0; i < signer->csCertChain; ++i) {
    PCCERT_CONTEXT certificate = signer->pasCertChain[i].pCert;
    // A nonzero result means the current time lies before or after the certificate's validity
    // period.
    if (certificate != nullptr && CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0) return false;
  }
  return true;
}

// The chain as the trust check built it, signer first. Where it stops
// below a root (the root was not sent along), a bundled certificate that
// issued its last one is added.
std::vector<std::string> chain_with_bundled_issuer(const CRYPT_PROVIDER_SGNR* signer,
                                                   const std::vector<std::string>& trusted) {
  std::vector<std::string> chain;
  PCCERT_CONTEXT last = nullptr;
  for (DWORD i = 0; i < signer->csCertChain; ++i) {
    last = signer->pasCertChain[i].pCert;
    if (last != nullptr) chain.push_back(der_of(last));
  }
  // A null last entry, or a chain that already reaches the bundle, gets no added issuer.
  if (last == nullptr || chain_reaches_trusted(chain, trusted)) return chain;
  for (const std::string& der : trusted) {
    PCCERT_CONTEXT issuer = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
    if (issuer == nullptr) continue;
    // A bundled certificate issued the last one only when its subject equals that one's issuer
    // name and its key verifies that one's signature.
    const bool issued =
        CertCompareCertificateName(X509_ASN_ENCODING, &last->pCertInfo->Issuer, &issuer->pCertInfo->Subject) &&
        CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
                                          const_cast<CERT_CONTEXT*>(last), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
                                          const_cast<CERT_CONTEXT*>(issuer), 0, nullptr);
    // Each context made from the bundle is freed; only the DER bytes are kept in the chain.
    CertFreeCertificateContext(issuer);
    if (issued) {
      chain.push_back(der);
      break;
    }
  }
  return chain;
}

}  // namespace

Status check_code_signature(const ProgramFile& program, const std::string& trusted_certificates) {
  if (!program.is_open()) return refused("the file is not open");
  std::string bundle;
  if (!read_whole_file(trusted_certificates, &bundle)) {
    return refused("cannot read the trusted certificates " + trusted_certificates);
  }
  // Broken blocks are dropped, so an empty list means the bundle holds no usable certificate.
  const std::vector<std::string> trusted = pem_certificates(bundle);
  if (trusted.empty()) return refused("no certificate in " + trusted_certificates);

  // The trust check reads through the handle; the path is only a name for
  // it, so what is checked is what ProgramFile::start starts.
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = L"";
  file.hFile = reinterpret_cast<HANDLE>(program.native_handle());
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE as the window means no interactive user; the verify action keeps the
  // state open so that the signer's chain can be read afterwards.
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);

  Status check;
  if (status != ERROR_SUCCESS) {
    check = refused("WinVerifyTrust refused the file: " + hex_code(static_cast<unsigned long>(status)));
  } else {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    // The first certificate of the first signer's chain is the signer itself.
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain[0].pCert == nullptr) {
      check = refused("the signature has no signer");
    } else if (const std::string problem = signer_purpose_problem(signer->pasCertChain[0].pCert); !problem.empty()) {
      check = refused(problem);
    } else if (!chain_valid_now(signer)) {
      check = refused("a certificate of the signer's chain is not valid now");
    } else if (!chain_reaches_trusted(chain_with_bundled_issuer(signer, trusted), trusted)) {
      check = refused("the signer's chain does not end in a trusted certificate");
    } else {
      check = Status::success();
    }
  }
  // The state is closed on every path, success or refusal, which frees what the verify step kept.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
  return check;
}

}  // namespace tarvo::platform
