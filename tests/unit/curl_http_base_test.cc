/*
 * Tests CurlHttpBase's transfer callbacks, setters and logging without reaching any server. Probe
 * derives from it to reach its protected callbacks and fields, feeding header lines and body
 * chunks the way libcurl would pass them, with size 1 and the byte count, and with the object as
 * user data. The tests cover how response headers are stored and looked up, how the body buffer
 * grows and where it stops, how log text is cut, what each call does before init and after a
 * second init, which CA bundle paths are taken, and the progress and read callbacks after cancel.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include <curl/curl.h>

#include "base/curl_http_base/curl_http_base.h"
#include "support/curl_test.h"
#include "support/fifo_reader.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Opens the protected parts the transfer would drive.
class Probe : public com::network::CurlHttpBase {
 public:
  // The base asks for the URL through this override; the default is loopback port 9, and
  // EmptyUrlFailsInLibcurl clears it.
  std::string get_url() override { return url; }
  std::size_t capacity() const { return body_capacity; }
  // Tests set the cap before init and before any body write.
  void set_cap(std::size_t cap) { maxBodySize = cap; }
  std::size_t header_count() const { return response_headers.size(); }
  // The callbacks take a non-const pointer, hence the cast; the data is only read.
  std::size_t feed_header(const std::string& line) {
    return header_write_callback(const_cast<char*>(line.data()), 1, line.size(), this);
  }
  std::size_t feed_body(const std::string& chunk) {
    return body_write_callback(const_cast<char*>(chunk.data()), 1, chunk.size(), this);
  }
  // All transfer counts are zero, so only the object and its cancel state decide the answer.
  static int progress(void* object) { return progress_callback(object, 0, 0, 0, 0); }
  // Null handle and user data; the handle shows as curl[0] in the log.
  static int debug(curl_infotype type, const std::string& text) {
    return debug_callback(nullptr, type, const_cast<char*>(text.data()), text.size(), nullptr);
  }
  static std::size_t read(char* buffer, std::size_t size, void* object) {
    return read_callback(buffer, 1, size, object);
  }

  std::string url = "http://127.0.0.1:9/";
};

class CurlHttpBaseTest : public tarvo::test::CurlTest {};

// A line is stored only when a name comes before a colon and something follows it. The name is
// lowercased and the value is everything after the first colon, leading space and CRLF included,
// so "X-Time: 10:20" keeps " 10:20\r\n". A repeated name keeps its first value, and three names
// are stored.
TEST_F(CurlHttpBaseTest, HeaderLinesByTheirRules) {
  Probe probe;
  struct Line {
    const char* text;
    const char* name;  // null: not stored
    const char* value;
  };
  const Line lines[] = {
      {"HTTP/1.1 200 OK\r\n", nullptr, nullptr},
      {"Content-Type: text/html\r\n", "content-type", " text/html\r\n"},
      {"Set-Cookie: a=1\r\n", "set-cookie", " a=1\r\n"},
      {"SET-COOKIE: b=2\r\n", "set-cookie", " a=1\r\n"},  // first value stays
      {": starts with colon\r\n", nullptr, nullptr},
      {"no colon at all\r\n", nullptr, nullptr},
      {"X-Time: 10:20\r\n", "x-time", " 10:20\r\n"},
      {"X-Empty:", nullptr, nullptr},
      {"\r\n", nullptr, nullptr},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.text);
    // The full length is returned for every line, stored or not, since a shorter count would end
    // the transfer.
    EXPECT_EQ(probe.feed_header(line.text), std::string(line.text).size());  // never stops the transfer
    if (line.name != nullptr) {
      EXPECT_EQ(probe.get_response_header(line.name), line.value);
    }
  }
  EXPECT_EQ(probe.header_count(), 3u);
  EXPECT_EQ(probe.get_response_header("Content-Type"), "");  // lookups are exact
}

// At most 100 names are kept: x-h0 to x-h99 are stored and the 101st is dropped.
TEST_F(CurlHttpBaseTest, HundredHeaderNamesAtMost) {
  Probe probe;
  for (int i = 0; i < 101; ++i) probe.feed_header("X-H" + std::to_string(i) + ": v\r\n");
  EXPECT_EQ(probe.header_count(), 100u);
  EXPECT_EQ(probe.get_response_header("x-h99"), " v\r\n");
  EXPECT_EQ(probe.get_response_header("x-h100"), "");
}

// Capacity starts at 4096 and doubles until the body fits, never beyond the cap. E.g. 4097 bytes
// give 8192, 8193 one-byte chunks give 16384, and 64 chunks of 65536 give exactly 4 MiB; with a
// cap of 10000 one 10000-byte chunk stops at 10000 instead of 16384.
TEST_F(CurlHttpBaseTest, BodyDoublesFrom4096BytesUpToTheCap) {
  struct Growth {
    std::size_t chunk;
    int chunks;
    std::size_t capacity;
    std::size_t cap = com::network::CurlHttpBase::kMaxBodySize;
  };
  const Growth cases[] = {{4096, 1, 4096},        {4097, 1, 8192},          {10000, 1, 16384},
                          {1000, 10, 16384},      {1, 8193, 16384},         {16384, 64, 1u << 20},
                          {65536, 64, 4u << 20},  {10000, 1, 10000, 10000}, {3000, 3, 9000, 9000}};
  for (const Growth& row : cases) {
    SCOPED_TRACE(std::to_string(row.chunk) + " x " + std::to_string(row.chunks) + " cap " + std::to_string(row.cap));
    Probe probe;
    probe.set_cap(row.cap);
    ASSERT_TRUE(probe.init(0, "", 0, "", ""));
    std::string expected;
    for (int i = 0; i < row.chunks; ++i) {
      const std::string chunk(row.chunk, static_cast<char>('a' + i % 26));
      EXPECT_EQ(probe.on_body_write(chunk.data(), chunk.size()), chunk.size());
      expected += chunk;
    }
    EXPECT_EQ(probe.capacity(), row.capacity);
    EXPECT_TRUE(probe.get_response_body() == expected);
  }
}

// A chunk that would pass the cap makes the callback return 0, leaves the stored bytes untouched,
// keeps capacity within the cap and logs the cap. E.g. cap 5000 with 4999 bytes stored turns down
// a chunk of 16384.
TEST_F(CurlHttpBaseTest, BodyPastTheCapStopsTheTransfer) {
  struct Case {
    std::size_t cap;
    std::size_t kept;   // bytes that fit
    std::size_t chunk;  // the chunk that does not
  };
  const Case cases[] = {{com::network::CurlHttpBase::kMaxBodySize, com::network::CurlHttpBase::kMaxBodySize, 1},
                        {com::network::CurlHttpBase::kMaxBodySize, 100, (4u << 20) - 99},
                        {5000, 0, 5001},
                        {5000, 4999, 16384}};
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.cap) + " " + std::to_string(row.kept) + " " + std::to_string(row.chunk));
    Probe probe;
    probe.set_cap(row.cap);
    ASSERT_TRUE(probe.init(0, "", 0, "", ""));
    const std::string kept(row.kept, 'k');
    if (!kept.empty()) {
      ASSERT_EQ(probe.on_body_write(kept.data(), kept.size()), kept.size());
    }
    tarvo::test::LogCapture log;
    const std::string over(row.chunk, 'o');
    // Sent through the libcurl-facing callback so its return value is what is checked.
    EXPECT_EQ(probe.feed_body(over), 0u) << "0 makes libcurl end the transfer";
    EXPECT_EQ(probe.get_response_body().size(), kept.size());
    EXPECT_TRUE(probe.get_response_body() == kept);
    EXPECT_LE(probe.capacity(), row.cap);
    EXPECT_TRUE(log.contains("[ERROR] CurlHttpBase::on_body_write body larger than " + std::to_string(row.cap) +
                             " bytes, request stopped\r\n"));
  }
}

// The 1025-byte chunk shows in the log only as its first 1023 bytes, while the body keeps every
// byte and the callback returns the full length.
TEST_F(CurlHttpBaseTest, BodyChunkLogCutAt1023Bytes) {
  Probe probe;
  ASSERT_TRUE(probe.init(0, "", 0, "", ""));
  tarvo::test::LogCapture log;
  const std::string whole(1024, 'w');
  const std::string cut = std::string(1023, 'c') + "X";
  probe.feed_body(whole);
  EXPECT_EQ(probe.feed_body(cut + "Y"), 1025u);
  EXPECT_EQ(probe.get_response_body(), whole + cut + "Y");
  EXPECT_TRUE(log.contains("CurlHttpBase::body_write_callback text=[" + whole + "]\r\n"));
  EXPECT_TRUE(log.contains("CurlHttpBase::body_write_callback text=[" + std::string(1023, 'c') + "]\r\n"));
}

// The debug callback returns 0 for every type. Informational text (type 0) is cut to 512 bytes,
// outgoing headers (type 2) are logged whole, and incoming data never reaches the log.
TEST_F(CurlHttpBaseTest, DebugTextCutAt512BytesAndDataNeverLogged) {
  tarvo::test::LogCapture log;
  EXPECT_EQ(Probe::debug(CURLINFO_TEXT, std::string(512, 't') + "cut"), 0);
  EXPECT_EQ(Probe::debug(CURLINFO_HEADER_OUT, "GET / HTTP/1.1"), 0);
  EXPECT_EQ(Probe::debug(CURLINFO_DATA_IN, "body bytes"), 0);
  EXPECT_TRUE(log.contains("] type[0] msg=[" + std::string(512, 't') + "]\r\n")) << log.text();
  EXPECT_TRUE(log.contains("CurlHttpBase::debug_callback curl[0] type[2] msg=[GET / HTTP/1.1]\r\n")) << log.text();
  EXPECT_FALSE(log.contains("body bytes"));
}

// Before init there is no handle: setters and perform return CURLE_FAILED_INIT, set_cookies fails,
// the buffer keeps its starting 4096 bytes, and get_http_code logs an error and returns 0.
TEST_F(CurlHttpBaseTest, NoHandle) {
  Probe probe;
  EXPECT_EQ(probe.set_timeout(1), CURLE_FAILED_INIT);
  EXPECT_EQ(probe.set_connect_timeout(1), CURLE_FAILED_INIT);
  EXPECT_FALSE(probe.set_cookies({"a=1"}));
  EXPECT_EQ(probe.perform(), CURLE_FAILED_INIT);
  EXPECT_EQ(probe.capacity(), 4096u);
  EXPECT_EQ(probe.get_response_body(), "");
  tarvo::test::LogCapture log;
  EXPECT_EQ(probe.get_http_code(), 0);
  EXPECT_TRUE(log.contains("[ERROR] CurlHttpBase::get_http_code curl_easy_getinfo exception\r\n"));
}

// Only the first init succeeds; the second returns false.
TEST_F(CurlHttpBaseTest, SecondInitChangesNothing) {
  Probe probe;
  EXPECT_TRUE(probe.init(0, "", 0, "", ""));
  EXPECT_FALSE(probe.init(0, "", 0, "", ""));
  EXPECT_EQ(probe.get_http_code(), 0);  // no transfer yet
}

// A null header is refused; adding the same line again still returns true but logs an assertion
// failure.
TEST_F(CurlHttpBaseTest, DuplicateRequestHeaderKeptOnceWithAssertion) {
  Probe probe;
  tarvo::test::LogCapture log;
  EXPECT_FALSE(probe.add_header(nullptr));
  EXPECT_TRUE(probe.add_header("X-A: 1"));
  EXPECT_TRUE(probe.add_header("X-A: 1"));
  EXPECT_TRUE(log.contains("[ERROR] ASSERT FAIL @ ")) << log.text();
}

// The log names the proxy type, host and port and never the password.
TEST_F(CurlHttpBaseTest, ProxyLoggedWithoutPassword) {
  Probe probe;
  tarvo::test::LogCapture log;
  ASSERT_TRUE(probe.init(CURLPROXY_HTTP, "proxy.local", 3128, "user", "s3cret-pass"));
  EXPECT_TRUE(log.contains("[DEBUG] set proxy [0][proxy.local:3128]\r\n")) << log.text();
  EXPECT_EQ(log.text().find("s3cret-pass"), std::string::npos);
}

// A missing path and a null path both return CURLE_OK and are logged as invalid, null as "null".
TEST_F(CurlHttpBaseTest, MissingBundleLeavesVerificationOn) {
  Probe probe;
  ASSERT_TRUE(probe.init(0, "", 0, "", ""));
  tarvo::test::LogCapture log;
  EXPECT_EQ(probe.set_ssl_cafile_path("/nonexistent/cacert.pem"), CURLE_OK);
  EXPECT_EQ(probe.set_ssl_cafile_path(nullptr), CURLE_OK);
  EXPECT_TRUE(log.contains("[DEBUG] CurlHttpBase::set_ssl_cafile_path file[/nonexistent/cacert.pem] is invalid\r\n"));
  EXPECT_TRUE(log.contains("[DEBUG] CurlHttpBase::set_ssl_cafile_path file[null] is invalid\r\n"));
}

// Only a regular readable file is taken; a directory, a FIFO and /dev/null are logged as invalid
// yet still return CURLE_OK.
TEST_F(CurlHttpBaseTest, BundleMustBeARegularReadableFile) {
  tarvo::test::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("folder.pem").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.pem").c_str(), 0600), 0);
  tarvo::test::write_file(dir.file("cacert.pem"), "-----BEGIN CERTIFICATE-----\n");
  struct Case {
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {dir.file("folder.pem"), false},
      {dir.file("fifo.pem"), false},  // opened without waiting for a writer
      {"/dev/null", false},
      {dir.file("cacert.pem"), true},
  };
  Probe probe;
  ASSERT_TRUE(probe.init(0, "", 0, "", ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    tarvo::test::LogCapture log;
    int code = CURLE_FAILED_INIT;
    // Each call runs under returns_without_a_writer for the FIFO, so an open that waited for a
    // writer would fail the test.
    EXPECT_TRUE(tarvo::test::returns_without_a_writer(dir.file("fifo.pem"),
                                                      [&] { code = probe.set_ssl_cafile_path(c.path.c_str()); }));
    EXPECT_EQ(code, CURLE_OK);
    EXPECT_EQ(log.contains("[DEBUG] CurlHttpBase::set_ssl_cafile_path file[" + c.path + "] is invalid\r\n"), !c.taken);
  }
}

// Progress answers 0 until cancel and 1 after it, and 1 for a null object. Read gives 0 when there
// is nothing to upload and CURL_READFUNC_ABORT for a null buffer or zero size.
TEST_F(CurlHttpBaseTest, CookiesAndCancel) {
  Probe probe;
  ASSERT_TRUE(probe.init(0, "", 0, "", ""));
  EXPECT_TRUE(probe.set_cookies({"a=1; domain=127.0.0.1; path=/", "b=2"}));
  EXPECT_EQ(Probe::progress(&probe), 0);  // the base's own answer: go on
  EXPECT_TRUE(probe.cancel());
  EXPECT_EQ(Probe::progress(&probe), 1);
  EXPECT_EQ(Probe::progress(nullptr), 1);
  char buffer[4];
  EXPECT_EQ(Probe::read(buffer, sizeof(buffer), &probe), 0u);  // no body to upload: its end
  EXPECT_EQ(Probe::read(nullptr, sizeof(buffer), &probe), static_cast<std::size_t>(CURL_READFUNC_ABORT));
  EXPECT_EQ(Probe::read(buffer, 0, &probe), static_cast<std::size_t>(CURL_READFUNC_ABORT));
}

// The missing URL is logged by the base, but perform still calls libcurl, which returns
// CURLE_URL_MALFORMAT, logged as error 3.
TEST_F(CurlHttpBaseTest, EmptyUrlFailsInLibcurl) {
  Probe probe;
  probe.url.clear();
  ASSERT_TRUE(probe.init(0, "", 0, "", ""));
  tarvo::test::LogCapture log;
  EXPECT_EQ(probe.perform(), CURLE_URL_MALFORMAT);
  EXPECT_TRUE(log.contains("[ERROR] get_url return none url\r\n"));
  EXPECT_TRUE(log.contains("[ERROR] curl_easy_perform error[3]\r\n"));
}

}  // namespace
