/*
 * Runs the built registry tool as a child process and then reads back through ClientRegistry what
 * it wrote, the way an installer package registers a client and start-up finds it. SetUp points
 * the per-user config folder and the machine registry folder into a temporary directory, setting
 * both in this process and keeping the same map for the child, so writer and reader share one
 * store that the test deletes afterwards. The tests rely on three exit codes: 0 done, 1 bad use of
 * the arguments, 2 a request the tool refused or could not carry out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/system/client_registry.h"
#include "base/system/system_helpers.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// What an installer package does to register the client it installed, and
// what start-up then reads.
class RegistryToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment = {{"XDG_CONFIG_HOME", dir.file("config")}, {"TARVO_MACHINE_REGISTRY_DIR", dir.file("machine")}};
    for (const auto& [name, value] : environment) env.set(name, value);
  }

  // The tool's path is put in front of the given arguments, and the child's output is kept in
  // output so a failed assertion can show it.
  int tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TARVO_RUN_DIR "/tarvo-registry");
    const auto result = tarvo::test::run_process(arguments, 30, environment);
    output = result.output;
    return result.exit_code;
  }

  tarvo::test::TempDir dir;
  tarvo::test::ScopedEnv env;
  std::map<std::string, std::string> environment;
  std::string output;
};

TEST_F(RegistryToolTest, RegisteredClientIsSeenByStartUp) {
  const std::string install_dir = dir.file("Tarvo Orvistel \xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF");
  std::filesystem::create_directories(install_dir);
  ASSERT_EQ(tool({"set-wide", ClientRegistry::kKeyPath, "installDir", install_dir}), 0) << output;
  ASSERT_EQ(tool({"set-string", ClientRegistry::kKeyPath, "Version", "7.60.5"}), 0) << output;

  EXPECT_EQ(to_narrow(ClientRegistry().get_install_dir(false)), install_dir);
  EXPECT_EQ(ClientRegistry().get_installed_version(false), "7.60.5");

  ASSERT_EQ(tool({"delete", ClientRegistry::kKeyPath, "Version"}), 0) << output;
  // With Version deleted, the reader falls back to 7.45.0; a second delete then finds nothing to
  // remove and ends with 2.
  EXPECT_EQ(ClientRegistry().get_installed_version(false), "7.45.0");
  EXPECT_EQ(tool({"delete", ClientRegistry::kKeyPath, "Version"}), 2) << "nothing left to delete";
}

TEST_F(RegistryToolTest, MachineWideRegistration) {
  const std::string install_dir = dir.file("machine client");
  std::filesystem::create_directories(install_dir);
  ASSERT_EQ(tool({"--machine", "set-wide", ClientRegistry::kKeyPath, "installDir", install_dir}), 0) << output;
  // A machine-wide entry is not seen by the per-user read (false) and is found only by the machine
  // read (true).
  EXPECT_TRUE(ClientRegistry().get_install_dir(false).empty());
  EXPECT_EQ(to_narrow(ClientRegistry().get_install_dir(true)), install_dir);
}

TEST_F(RegistryToolTest, RefusesBadUse) {
  EXPECT_EQ(tool({}), 1);
  EXPECT_EQ(tool({"set-string", ClientRegistry::kKeyPath, "Version"}), 1) << "no text";
  EXPECT_EQ(tool({"copy", "a", "b"}), 1);
  // A key path that climbs out with ".." is refused with 2, and nothing is created beside the
  // config folder.
  EXPECT_EQ(tool({"set-string", "Software\\..\\..\\outside", "Version", "1"}), 2);
  EXPECT_FALSE(tarvo::test::file_exists(dir.file("config/outside")));
}

}  // namespace
