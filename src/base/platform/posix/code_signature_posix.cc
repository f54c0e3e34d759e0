/*
 * Checks a program file signed in an appended layout: content, then a DER CMS signature, then a
 * 12-byte information block, then the kMagic marker at the very end. The file is mapped read-only
 * through MappedFile, and split_layout finds where the content ends and the signature begins.
 * OpenSSL then verifies the detached CMS signature over the content against a store loaded from
 * trusted_certificates. Each signer must carry the code-signing extended key usage, and every
 * failure becomes an access-denied Status carrying a reason text.
 */
#include "base/platform/code_signature.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tarvo::platform {

namespace {

constexpr char kMagic[] = "~Module signature appended~\n";
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
constexpr std::size_t kInfoSize = 12;
constexpr unsigned char kIdCms = 2;

Status refused(std::string reason) { return Status(kErrorAccessDenied, kErrorAccessDenied, std::move(reason)); }

// Read-only view of a whole open file, unmapped with the object; the
// descriptor stays the caller's.
class MappedFile {
 public:
  explicit MappedFile(int fd) {
    struct stat info {};
    if (fd < 0) {
      error_ = "the file is not open";
    } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      error_ = "not a regular file";
    } else if (info.st_size > 0) {
      // A zero-length file is never mapped, leaving data null and size 0 with no error.
      // split_layout then rejects it as carrying no signature.
      void* view = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (view == MAP_FAILED) {
        error_ = std::string("cannot read the file: ") + std::strerror(errno);
      } else {
        data_ = static_cast<const unsigned char*>(view);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
  }
  ~MappedFile() {
    // data_ is set only when mmap succeeded, so only a real mapping is ever unmapped.
    if (data_ != nullptr) munmap(const_cast<unsigned char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::string& error() const { return error_; }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string error_;
};

struct Layout {
  std::size_t content_size = 0;
  std::size_t signature_size = 0;
};

// Finds the content and the signature in a file of the appended layout;
// empty reason when the layout is sound.
std::string split_layout(const unsigned char* data, std::size_t size, Layout* layout) {
  // The smallest file accepted is the block plus the marker, kInfoSize + kMagicSize bytes. The
  // marker must end the file exactly.
  if (size < kInfoSize + kMagicSize || std::memcmp(data + size - kMagicSize, kMagic, kMagicSize) != 0) {
    return "the file carries no signature";
  }
  const unsigned char* info = data + size - kMagicSize - kInfoSize;
  if (info[2] != kIdCms) return "the signature is not a CMS signature";
  // Bytes 0, 1 and 3 to 7 of the block must all be zero, and byte 2 names the signature type
  // checked above.
  for (int i : {0, 1, 3, 4, 5, 6, 7}) {
    if (info[i] != 0) return "the signature information block is malformed";
  }
  // Bytes 8 to 11 give the signature length, big-endian. For example, 00 00 01 F4 gives 500.
  const std::uint32_t length = (std::uint32_t{info[8]} << 24) | (std::uint32_t{info[9]} << 16) |
                               (std::uint32_t{info[10]} << 8) | std::uint32_t{info[11]};
  // Everything before the block is the content followed by the signature. If room is 1000 and
  // length is 300, the content is the first 700 bytes and the signature the next 300.
  const std::size_t room = size - kMagicSize - kInfoSize;
  if (length == 0 || length > room) return "the signature length does not fit the file";
  layout->signature_size = length;
  layout->content_size = room - length;
  // The memory BIOs take int lengths.
  if (layout->content_size > static_cast<std::size_t>(INT_MAX)) return "the file is too large to check";
  return {};
}

// OpenSSL's queued errors as one text, oldest first; the queue is emptied.
std::string openssl_errors() {
  std::string text;
  const char* data = nullptr;
  int flags = 0;
  unsigned long code;
  // Each call takes the oldest queued entry, along with its extra data and flags, and returns 0
  // once the queue is empty.
  while ((code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (!text.empty()) text += "; ";
    text += reason != nullptr ? reason : "unknown error";
    // The extra data counts as text only when ERR_TXT_STRING is set.
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0') {
      text += " (";
      text += data;
      text += ")";
    }
  }
  return text.empty() ? "unknown error" : text;
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct CertStackFree {
  void operator()(STACK_OF(X509) * certs) const { sk_X509_free(certs); }
};

std::string signer_purpose_problem(X509* signer) {
  const std::uint32_t flags = X509_get_extension_flags(signer);
  // A certificate with no extended key usage at all is refused, not taken as allowing any use.
  if ((flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) {
    return "the signer's certificate is not for code signing";
  }
  // Key usage, by contrast, restricts only when the extension is present.
  if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0) {
    return "the signer's certificate does not allow digital signatures";
  }
  return {};
}

}  // namespace

Status check_code_signature(const ProgramFile& program, const std::string& trusted_certificates) {
  // native_handle is used as a descriptor, and MappedFile does not close it.
  MappedFile file(static_cast<int>(program.native_handle()));
  if (!file.error().empty()) return refused(file.error());
  Layout layout;
  std::string problem = split_layout(file.data(), file.size(), &layout);
  if (!problem.empty()) return refused(problem);

  // Starts from an empty error queue so that openssl_errors reports only this check's failures.
  ERR_clear_error();
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), trusted_certificates.c_str()) != 1) {
    // Errors queued by the failed load are dropped so they cannot show up in a later report.
    ERR_clear_error();
    return refused("cannot read the trusted certificates " + trusted_certificates);
  }
  // The chain is checked for any purpose here; code signing is asked of the
  // signer itself below, since this OpenSSL has no code-signing purpose.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

  // The signature lies right after the content, inside the mapping, so file must outlive both
  // memory BIOs.
  std::unique_ptr<BIO, BioFree> signature_bio(
      BIO_new_mem_buf(file.data() + layout.content_size, static_cast<int>(layout.signature_size)));
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      signature_bio ? d2i_CMS_bio(signature_bio.get(), nullptr) : nullptr);
  if (!cms) {
    ERR_clear_error();
    return refused("the signature cannot be read");
  }
  // Only signed data with no embedded content is accepted, because the content is supplied
  // separately to CMS_verify.
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) {
    return refused("the signature is not a detached signature over the file");
  }

  std::unique_ptr<BIO, BioFree> content_bio(BIO_new_mem_buf(file.data(), static_cast<int>(layout.content_size)));
  // CMS_BINARY hands the content bytes over untranslated. The signers' chains are checked against
  // the store here as well.
  if (!content_bio || CMS_verify(cms.get(), nullptr, store.get(), content_bio.get(), nullptr, CMS_BINARY) != 1) {
    return refused("the signature does not verify: " + openssl_errors());
  }

  // CMS_get0_signers returns a new stack whose certificates cms still owns, so only the stack
  // itself is freed.
  std::unique_ptr<STACK_OF(X509), CertStackFree> signers(CMS_get0_signers(cms.get()));
  if (!signers || sk_X509_num(signers.get()) == 0) return refused("the signature has no signer");
  // Every signer must pass, and the first problem found is returned.
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
    problem = signer_purpose_problem(sk_X509_value(signers.get(), i));
    if (!problem.empty()) return refused(problem);
  }
  return Status::success();
}

}  // namespace tarvo::platform
