#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tarvo::test {

// Throw-away code-signing certificates made by make_signing_certs.sh into a
// fresh temporary folder, removed with the object; each name is a pair of
// files NAME.pem and NAME.key there. Throws std::runtime_error when the
// openssl CLI fails. About 0.3 s, so tests share one.
class SigningCerts {
 public:
  SigningCerts();
  // One set for the whole test program, made on first use.
  static const SigningCerts& shared();
  SigningCerts(const SigningCerts&) = delete;
  SigningCerts& operator=(const SigningCerts&) = delete;

  // "ca" (trusted test CA), "signer" (codeSigning), "expired", "server"
  // (serverAuth only), "other_ca", "other_signer" (codeSigning under other_ca).
  std::string cert(const std::string& name) const { return dir_.file(name + ".pem"); }
  std::string key(const std::string& name) const { return dir_.file(name + ".key"); }
  // The PEM file to trust: the test CA alone.
  std::string trusted() const { return cert("ca"); }

  // Signs `path` in place with tools/sign-package as `signer`; throws on failure.
  void sign(const std::string& path, const std::string& signer = "signer") const;

 private:
  TempDir dir_;
};

}  // namespace tarvo::test
