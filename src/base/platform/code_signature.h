#pragma once

#include <string>

#include "base/platform/process.h"
#include "base/platform/status.h"

namespace tarvo::platform {

// Checks the code signature a program file carries before it is started:
// success when it is trusted, else a status whose message() says why not
// (kErrorAccessDenied for a refused signature). Any thread; reads the file
// and the certificate file only.
//
// Here a signed file is its content followed by a detached DER CMS
// signature over exactly that content, a 12-byte signature-information
// block (bytes 0 and 1 zero, byte 2 = 2 for a CMS signature, bytes 3 to 7
// zero, bytes 8 to 11 the signature's length, big-endian) and the 28 bytes
// "~Module signature appended~\n" (the layout of Linux kernel modules,
// which tools/sign-package writes). The file is trusted when the signature
// verifies, every signer's chain ends in a certificate of
// `trusted_certificates` (a PEM file) and is valid now, and every signer
// carries the codeSigning extended key usage (and digitalSignature, when
// it has a key usage at all). Revocation is not checked. The Windows half
// asks WinVerifyTrust with the Authenticode policy and the system's roots.
//
// The file is read through the open `program`, so what was checked is what
// ProgramFile::start starts. A closed `program` is refused.
Status check_code_signature(const ProgramFile& program, const std::string& trusted_certificates);

// The same for the file at a path, opened as ProgramFile::open does; its
// status is the check's when the file cannot be opened.
Status check_code_signature(const std::string& utf8_path, const std::string& trusted_certificates);

}  // namespace tarvo::platform
