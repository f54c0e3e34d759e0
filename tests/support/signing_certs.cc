/*
 * Builds a certificate folder by running the support script once per object, and signs files by
 * running tools/sign-package with a named key and certificate from that folder; shared() hands out
 * one instance built on the first call.
 */
#include "support/signing_certs.h"

#include <stdexcept>

#include "support/child_process.h"

namespace tarvo::test {

SigningCerts::SigningCerts() {
  const ProcessResult made =
      run_process({"sh", std::string(TARVO_TEST_SUPPORT_DIR) + "/make_signing_certs.sh", dir_.path()});
  if (made.exit_code != 0) throw std::runtime_error("make_signing_certs.sh failed: " + made.output);
}

const SigningCerts& SigningCerts::shared() {
  // A function-local static: built once, with thread-safe initialisation, on the first call, and
  // kept until the program exits.
  static const SigningCerts certs;
  return certs;
}

void SigningCerts::sign(const std::string& path, const std::string& signer) const {
  const ProcessResult signed_file = run_process({"sh", std::string(TARVO_SOURCE_DIR) + "/tools/sign-package", "--key",
                                                 key(signer), "--cert", cert(signer), path});
  if (signed_file.exit_code != 0) throw std::runtime_error("sign-package failed: " + signed_file.output);
}

}  // namespace tarvo::test
