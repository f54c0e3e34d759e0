#include "base/platform/code_signature.h"

namespace tarvo::platform {

// The same on every platform: the path is opened as a program file and
// checked through it.
CodeSignatureCheck check_code_signature(const std::string& utf8_path, const std::string& trusted_certificates) {
  std::string problem;
  const ProgramFile program = ProgramFile::open(utf8_path, &problem);
  if (!program.is_open()) return CodeSignatureCheck{false, problem};
  return check_code_signature(program, trusted_certificates);
}

}  // namespace tarvo::platform
