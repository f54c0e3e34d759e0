#pragma once

#include <gtest/gtest.h>

namespace tarvo::test {

// Base of test suites that make HTTP requests: libcurl's global state is set
// up around the suite, as start-up and shutdown do for the program.
class CurlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
};

}  // namespace tarvo::test
