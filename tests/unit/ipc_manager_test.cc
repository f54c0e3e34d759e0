/*
 * Table test of is_loopback_peer: only a well-formed dotted address of exactly four parts, each 0
 * to 255, whose first part is 127, is expected to pass.
 */
#include "base/ipc/ipc_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(IpcLoopbackPeer, OnlyAddressesOf127Slash8Pass) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},   {"127.255.255.254", true}, {"127.1.2.3", true},
      {"10.0.0.1", false},   {"192.168.1.127", false},  {"128.0.0.1", false},
      {"0.0.0.0", false},    {"1127.0.0.1", false},     {"127.0.0", false},
      {"127.0.0.1.5", false}, {"127.0.0.256", false},   {"127.0.0.-1", false},
      {"127..0.1", false},   {"", false},               {"localhost", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_loopback_peer(c.address), c.loopback) << c.address;
}

}  // namespace
