#include "TestHttpServer.h"
#include "tarvex/zelconnector/http/curl/ConnectionShare.h"
#include "tarvex/zelconnector/http/curl/CurlHandlePool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::http::ConnectionShare;
using tarvex::zelconnector::http::CurlHandlePool;
using tarvex::zelconnector::http::CurlHandlePtr;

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

// One transfer on a handle of the pool attached to the share, as the HTTP
// client runs it.
Outcome fetch(CurlHandlePool& pool, ConnectionShare& share, const std::string& url) {
    Outcome outcome;
    CurlHandlePtr handle = pool.acquire();
    CURL* curl = handle->get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SHARE, share.handle());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &outcome.body);
    outcome.result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &outcome.connects);
    pool.release(std::move(handle));
    return outcome;
}

}  // namespace

// A handle given back keeps its connection: the next
// transfer on it connects no more. A failure gives libcurl's own result code.
TEST(CurlHandlePool, HandlesKeepTheirConnectionsAndReportFailures) {
    zeltest::TestHttpServer server;
    server.server().Get("/n",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("n", "text/plain"); });
    server.start();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/n";
    ConnectionShare share;
    ASSERT_NE(nullptr, share.handle());
    CurlHandlePool pool;

    Outcome first = fetch(pool, share, url);
    Outcome second = fetch(pool, share, url);
    EXPECT_EQ(CURLE_OK, first.result);
    EXPECT_EQ("n", second.body);
    EXPECT_EQ(1, first.connects);
    EXPECT_EQ(0, second.connects);
    EXPECT_EQ(1u, pool.idle());

    EXPECT_EQ(CURLE_COULDNT_CONNECT, fetch(pool, share, "http://127.0.0.1:1/n").result);  // nothing listens there
    pool.clear();
    EXPECT_EQ(0u, pool.idle());
    EXPECT_EQ(1, fetch(pool, share, url).connects);
}

// Threads at once each get a handle of their own; all come back, up to the
// pool's bound.
TEST(CurlHandlePool, ThreadsUseHandlesOfTheirOwn) {
    zeltest::TestHttpServer server;
    server.server().Get("/n",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("n", "text/plain"); });
    server.start();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/n";
    ConnectionShare share;
    CurlHandlePool pool(3);
    std::vector<std::thread> threads;
    std::vector<int> answered(6, 0);
    for (size_t t = 0; t < answered.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) answered[t] += fetch(pool, share, url).body == "n" ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int count : answered) EXPECT_EQ(5, count);
    EXPECT_LE(pool.idle(), 3u);
}
