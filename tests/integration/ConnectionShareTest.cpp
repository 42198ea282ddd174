#include "TestHttpServer.h"
#include "tarvex/zelconnector/http/ConnectionShare.h"
#include "tarvex/zelconnector/http/CurlHandles.h"

#include <gtest/gtest.h>

#include <string>

using tarvex::zelconnector::http::ConnectionShare;
using tarvex::zelconnector::http::CurlEasyPtr;

namespace {

size_t collect(char* data, size_t size, size_t count, void* userdata) {
    static_cast<std::string*>(userdata)->append(data, size * count);
    return size * count;
}

struct Outcome {
    CURLcode result = CURLE_OK;
    std::string body;
    long connects = -1;
};

// One transfer on a fresh easy handle attached to `share`.
Outcome fetch(ConnectionShare& share, const std::string& url) {
    Outcome outcome;
    CurlEasyPtr curl(curl_easy_init());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_SHARE, share.handle());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &outcome.body);
    outcome.result = share.perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_NUM_CONNECTS, &outcome.connects);
    return outcome;
}

}  // namespace

// Transfers run on the share's own multi handle: a later one finds the
// connection of the first, and a failure gives libcurl's own result code.
TEST(ConnectionShare, TransfersReuseTheConnectionAndReportFailures) {
    zeltest::TestHttpServer server;
    server.server().Get("/n",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("n", "text/plain"); });
    server.start();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/n";
    ConnectionShare share;
    ASSERT_NE(nullptr, share.handle());

    Outcome first = fetch(share, url);
    Outcome second = fetch(share, url);
    EXPECT_EQ(CURLE_OK, first.result);
    EXPECT_EQ("n", second.body);
    EXPECT_EQ(1, first.connects);
    EXPECT_EQ(0, second.connects);

    EXPECT_EQ(CURLE_COULDNT_CONNECT, fetch(share, "http://127.0.0.1:1/n").result);  // nothing listens there
}
