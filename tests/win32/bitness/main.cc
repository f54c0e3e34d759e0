// The bitness tests' program: the toolkit is brought up once (under Wine,
// on the X server of the test command) and every test runs on this thread.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "support/test_toolkit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!tarvo::test::start_test_toolkit(argc, argv)) {
    std::fprintf(stderr, "cannot start the toolkit\n");
    return 2;
  }
  wxInitAllImageHandlers();
  wxTheApp->SetExitOnFrameDelete(false);
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
