#include "base/platform/code_signature.h"

namespace tarvo::platform {

// The same on every platform: the path is opened as a program file and
// checked through it.
Status check_code_signature(const std::string& utf8_path, const std::string& trusted_certificates) {
  const Result<ProgramFile> program = ProgramFile::open(utf8_path);
  if (!program.ok()) return program.status();
  return check_code_signature(program.value(), trusted_certificates);
}

}  // namespace tarvo::platform
