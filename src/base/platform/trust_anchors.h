#pragma once

#include <string>
#include <vector>

// The part of the Windows code-signature check that decides whether a
// signer's chain reaches one of the bundled roots (resource/cacert.pem).
// The system's trust check decides alone on Windows; under Wine it accepts
// chains from roots no store holds, so the chain is also held against the
// bundle. Pure functions over certificate bytes, built and tested on every
// platform. Any thread.

namespace tarvo::platform {

// The DER bytes of each "CERTIFICATE" block of a PEM text, in order.
// Blocks of other kinds, text around them and broken blocks are skipped.
[[nodiscard]] std::vector<std::string> pem_certificates(const std::string& pem_text);

// Whether a chain (signer first, each next one the issuer of the one
// before) reaches a trusted certificate: one of its certificates is
// byte for byte one of `trusted`. An empty chain reaches nothing.
[[nodiscard]] bool chain_reaches_trusted(const std::vector<std::string>& chain, const std::vector<std::string>& trusted);

}  // namespace tarvo::platform
