#include "support/curl_test.h"

#include <curl/curl.h>

namespace tarvo::test {

// Initialises libcurl once per suite, paired with the cleanup below.
void CurlTest::SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }

void CurlTest::TearDownTestSuite() { curl_global_cleanup(); }

}  // namespace tarvo::test
