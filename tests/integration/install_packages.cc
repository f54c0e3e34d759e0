/*
 * Helpers shared by the install tests: shell quoting, splitting the NUL-separated argument dump,
 * and the fixture methods that write a package script, point an InstallApp at it, and wait for its
 * run to end.
 */
#include "install_packages.h"

#include "support/poll_until.h"

namespace tarvo::test {

std::string sh_quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'', closing the quote, adding an escaped one and reopening, so
  // it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : bytes) {
    // Every part ends at a NUL, as printf '%s\0' writes them, so bytes after the last NUL are
    // dropped and empty input gives no parts.
    if (c == '\0') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return parts;
}

std::vector<std::string> after_program(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return arguments;
  return std::vector<std::string>(arguments.begin() + 1, arguments.end());
}

std::string InstallPackageTest::make_package(const std::string& path, int exit_code, const std::string& body,
                                             const std::string& signer) {
  write_file(path, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > " + sh_quote(args_file()) + "\n" + body + "\nexit " +
                       std::to_string(exit_code) + "\n");
  if (!signer.empty()) certs->sign(path, signer);
  return path;
}

void InstallPackageTest::prepare(InstallApp& app, const std::string& package, const std::string& folder, bool viewer,
                                 bool office, bool explorer) {
  app.SetTrustedCertificates(certs->trusted());
  app.Init(package, folder, viewer, office, explorer);
}

bool InstallPackageTest::wait_until_done(const InstallApp& app, std::chrono::seconds limit) {
  return poll_until([&] { return !app.IsRunning(); }, limit, std::chrono::milliseconds(10));
}

}  // namespace tarvo::test
