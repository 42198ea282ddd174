// Request building of the service clients: every operation's method, path,
// query, headers (in the order they go on the wire), body and flag.
#include "tarvex/zelconnector/DigitalReceiptFileTransferApi.h"
#include "tarvex/zelconnector/DigitalReceiptHubApi.h"
#include "tarvex/zelconnector/ServiceConfigurationApi.h"
#include "tarvex/zelconnector/TransactionsApi.h"
#include "tarvex/zelconnector/call/ServiceRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace tarvex::zelconnector;
using tarvex::zelconnector::http::request::RequestConfig;
using tarvex::zelconnector::http::request::RequestMethod;

namespace {

// This is only the base given to each client; the expected paths below are relative, so path_
// holds no part of it.
const char* const BASE = "https://api.int.example.test/service";
// Most JSON operations send this Accept list; the share and file operations expect other lists.
const char* const JSON_ACCEPT = "application/json, application/problem+json";
const char* const TOKEN = "tok.en.sig";
// TOKEN is what each operation is given, while BEARER is the Authorization value expected, the
// token with the scheme put in front.
const char* const BEARER = "Bearer tok.en.sig";
const char* const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each case describes one operation: make builds its request and the remaining fields are what
// that request must hold, compared member by member.
struct OperationCase {
    const char* name;
    std::function<RequestConfig*()> make;
    RequestMethod method;
    std::string path;
    std::string query;
    std::string body;
    bool requiresAuthentication;
    Headers headers;  // in the order the map hands them to the transport
};

class OperationRequest : public ::testing::TestWithParam<OperationCase> {};

// Every member of the built request is checked, so an extra, missing or reordered header fails the
// case.
TEST_P(OperationRequest, BuildsTheExactRequest) {
    const OperationCase& c = GetParam();
    // The request comes back as a raw pointer owned by the caller, so it is wrapped to be freed at
    // the end of each case.
    std::unique_ptr<RequestConfig> config(c.make());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->method_, c.method);
    EXPECT_EQ(config->path_, c.path);
    EXPECT_EQ(config->query_, c.query);
    EXPECT_EQ(config->body_, c.body);
    EXPECT_EQ(config->requiresAuthentication_, c.requiresAuthentication);
    // Headers are copied into a vector of pairs so that their order, not just their content, has
    // to match.
    EXPECT_EQ(Headers(config->headers_.begin(), config->headers_.end()), c.headers);
    // No operation is expected to put anything into params_; query text goes into query_ already
    // encoded.
    EXPECT_TRUE(config->params_.empty());
}

// The clients live at namespace scope so that the captureless make lambdas can reach them.
ServiceConfigurationApi configurationApi(BASE);
TransactionsApi transactionsApi(BASE);
DigitalReceiptHubApi hubApi(BASE);
DigitalReceiptFileTransferApi fileApi(BASE);

// These header sets are shared by most GET and POST cases; POST adds the JSON Content-Type after
// Authorization.
const Headers JSON_GET = {{"Accept", JSON_ACCEPT}, {"Authorization", BEARER}};
const Headers JSON_POST = {{"Accept", JSON_ACCEPT}, {"Authorization", BEARER}, {"Content-Type", "application/json"}};

// The cases show that -1 as offset and limit leaves the query empty and that an empty search value
// drops value=. A field name is percent-encoded as a path segment and a value as a query value, so
// '/' becomes %2F and a space %20. The hub and file operations expect requiresAuthentication false
// while still carrying the bearer header.
const OperationCase OPERATIONS[] = {
    {"serviceConfiguration",
     [] { return configurationApi.getServiceConfigurationV1RequestConfig(TOKEN, "{\"a\": 1 }"); }, RequestMethod::POST,
     "/v1/service-configurations/devices/me/parameter-sets/computed", "", "{\"a\": 1 }", true, JSON_POST},
    {"createTransaction",
     [] { return transactionsApi.createTransactionV1RequestConfig(TOKEN, "KEY", "{}"); },
     RequestMethod::POST,
     "/v1/transactions",
     "",
     "{}",
     true,
     {{"Accept", JSON_ACCEPT},
      {"Authorization", BEARER},
      {"Content-Type", "application/json"},
      {"X-ZEL-Idempotency-Key", "KEY"}}},
    {"getTransactionById", [] { return transactionsApi.getTransactionByIdV1RequestConfig(TOKEN, ID); },
     RequestMethod::GET, std::string("/v1/transactions/") + ID, "", "", true, JSON_GET},
    {"getTransactions", [] { return transactionsApi.getTransactionsV1RequestConfig(TOKEN, 5, 20); }, RequestMethod::GET,
     "/v1/transactions", "offset=5&limit=20", "", true, JSON_GET},
    {"searchTransactions", [] { return transactionsApi.searchTransactionsV1RequestConfig(TOKEN, "{}", 0, 10); },
     RequestMethod::POST, "/v1/transactions/search", "offset=0&limit=10", "{}", true, JSON_POST},
    {"searchTransactionsDetails",
     [] { return transactionsApi.searchTransactionsDetailsV1RequestConfig(TOKEN, "[]", -1, -1); }, RequestMethod::POST,
     "/v1/transactions/search/details", "", "[]", true, JSON_POST},
    {"getSearchFields", [] { return transactionsApi.getSearchFieldsV1RequestConfig(TOKEN); }, RequestMethod::GET,
     "/v1/transactions/search/fields", "", "", true, JSON_GET},
    {"getSearchFieldValues", [] { return transactionsApi.getSearchFieldValuesV1RequestConfig(TOKEN, "brand", "abc"); },
     RequestMethod::GET, "/v1/transactions/search/fields/brand/values", "value=abc", "", true, JSON_GET},
    {"getSearchFieldValuesWithoutValue",
     [] { return transactionsApi.getSearchFieldValuesV1RequestConfig(TOKEN, "brand", ""); }, RequestMethod::GET,
     "/v1/transactions/search/fields/brand/values", "", "", true, JSON_GET},
    {"getSearchFieldValuesEncoded",
     [] { return transactionsApi.getSearchFieldValuesV1RequestConfig(TOKEN, "a/../b?x=1", "v&limit=1 #"); },
     RequestMethod::GET, "/v1/transactions/search/fields/a%2F..%2Fb%3Fx%3D1/values", "value=v%26limit%3D1%20%23", "",
     true, JSON_GET},
    {"createReceipt", [] { return hubApi.createReceiptV1RequestConfig(TOKEN, "{}"); }, RequestMethod::POST,
     "/v1/receipts", "", "{}", false, JSON_POST},
    {"getReceiptById", [] { return hubApi.getReceiptByIdV1RequestConfig(TOKEN, ID, ""); }, RequestMethod::GET,
     std::string("/v1/receipts/") + ID, "", "", false, JSON_GET},
    {"getReceiptByIdIfNoneMatch",
     [] { return hubApi.getReceiptByIdV1RequestConfig(TOKEN, ID, "\"v1\""); },
     RequestMethod::GET,
     std::string("/v1/receipts/") + ID,
     "",
     "",
     false,
     {{"Accept", JSON_ACCEPT}, {"Authorization", BEARER}, {"If-None-Match", "\"v1\""}}},
    {"getReceiptDownloadLink", [] { return hubApi.getReceiptDownloadLinkV1RequestConfig(TOKEN, ID); },
     RequestMethod::GET, std::string("/v1/receipts/") + ID + "/download-link", "", "", false, JSON_GET},
    {"searchReceipts", [] { return hubApi.searchReceiptsV1RequestConfig(TOKEN, "{}", 0, 100); }, RequestMethod::POST,
     "/v1/receipts/search", "offset=0&limit=100", "{}", false, JSON_POST},
    {"createShareReceiptAction",
     [] { return hubApi.createShareReceiptActionV1RequestConfig(TOKEN, ID, "{}"); },
     RequestMethod::POST,
     std::string("/v1/receipts/") + ID + "/share",
     "",
     "{}",
     false,
     {{"Accept", "application/problem+json"}, {"Authorization", BEARER}, {"Content-Type", "application/json"}}},
    {"createReceiptArtifact",
     [] { return fileApi.createReceiptArtifactV1RequestConfig(TOKEN, ID, "MERCHANT", "/data/m.pdf"); },
     RequestMethod::POST,
     std::string("/v1/receipts/") + ID + "/upload",
     "receiptType=MERCHANT",
     "/data/m.pdf",
     false,
     {{"Accept", JSON_ACCEPT}, {"Authorization", BEARER}, {"Content-Type", "application/octet-stream"}}},
    {"getReceiptFileById",
     [] { return fileApi.getReceiptFileByIdV1RequestConfig(TOKEN, ID, "CONSUMER"); },
     RequestMethod::GET,
     std::string("/v1/receipts/") + ID + "/download",
     "receiptType=CONSUMER",
     "",
     false,
     {{"Accept", "application/octet-stream, application/problem+json"}, {"Authorization", BEARER}}},
};

// The third argument names each instantiated test after its case, so a failure shows which
// operation broke; names must stay distinct and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Services, OperationRequest, ::testing::ValuesIn(OPERATIONS),
                         [](const ::testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// pagedQuery treats offset and limit separately: a negative one is left out, while zero is kept.
TEST(PagedQuery, LeavesOutNegativeValues) {
    const struct {
        int offset;
        int limit;
        const char* query;
    } cases[] = {
        {0, 10, "offset=0&limit=10"}, {-1, 10, "limit=10"},
        {5, -1, "offset=5"},          {-1, -1, ""},
        {0, 0, "offset=0&limit=0"},   {2147483647, -2147483647 - 1, "offset=2147483647"},
    };
    // In the last case an INT_MIN limit is dropped like any negative value, while an INT_MAX
    // offset is written out in full.
    for (const auto& c : cases) {
        // When both values are left out the query is an empty string with no stray '&'.
        EXPECT_EQ(ServiceRequest::pagedQuery(c.offset, c.limit), c.query) << c.offset << " " << c.limit;
    }
}

}  // namespace
