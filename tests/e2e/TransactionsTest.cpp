// The six transaction functions through the shared library against the simulator.
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <unistd.h>

#include <functional>
#include <regex>
#include <string>

namespace {

using nlohmann::json;
using zeltest::CallbackAnswer;

const std::regex VERSION7_KEY("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class TransactionsTest : public zeltest::ServiceCallTest {
protected:
    CallbackAnswer create(const char* message) {
        CallbackAnswer answer;
        createTransaction(MERCHANT, message, &answer, path(), CallbackAnswer::record);
        return answer;
    }

    // Creates a transaction and returns the stored document.
    json created(const char* message) {
        CallbackAnswer answer = create(message);
        EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
        return answer.json();
    }

    // The claims the simulator put into the terminal's token, as it reports them.
    json identity() {
        CallbackAnswer answer;
        getDeviceConfigurations(MERCHANT, "{}", &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
        return answer.json();
    }
};

TEST_F(TransactionsTest, CreationCompletesTheMessageAndSendsAFreshIdempotencyKey) {
    const json id = identity();
    const json first = created(R"({"amount":1250,"merchant":{"id":"someone else","name":"Corner shop"}})");
    EXPECT_EQ(first["amount"], 1250);
    EXPECT_EQ(first["merchant"]["id"], MERCHANT);
    EXPECT_EQ(first["merchant"]["name"], "Corner shop");
    EXPECT_EQ(first["merchant"]["store"]["id"], id["storeId"]);
    EXPECT_EQ(first["device"]["logicalDeviceId"], id["logicalDeviceId"]);
    EXPECT_EQ(first["device"]["physicalDeviceId"], id["physicalDeviceId"]);

    const json request = lastApiRequest();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/transaction/v1/transactions");
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    EXPECT_EQ(header(request, "Accept"), "application/json, application/problem+json");
    const std::string key = header(request, "X-ZEL-Idempotency-Key");
    EXPECT_TRUE(std::regex_match(key, VERSION7_KEY)) << key;

    created("{}");
    EXPECT_NE(header(lastApiRequest(), "X-ZEL-Idempotency-Key"), key);
}

TEST_F(TransactionsTest, StoredTransactionsAreFoundAgain) {
    const json a = created(R"({"amount":100,"brand":"VISA"})");
    created(R"({"amount":200,"brand":"MASTERCARD"})");
    created(R"({"amount":300,"brand":"VISA"})");

    CallbackAnswer byId;
    getTransactionById(MERCHANT, a["id"].get<std::string>().c_str(), &byId, path(), CallbackAnswer::record);
    ASSERT_EQ(byId.code, EC_NO_ERROR) << byId;
    EXPECT_EQ(byId.json(), a);
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/" + a["id"].get<std::string>());

    CallbackAnswer search;
    searchTransactions(MERCHANT, R"({"brand":"VISA"})", 0, 10, &search, path(), CallbackAnswer::record);
    ASSERT_EQ(search.code, EC_NO_ERROR) << search;
    EXPECT_EQ(search.json()["data"].size(), 2u);
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search");
    EXPECT_EQ(lastApiRequest()["body"], R"({"brand":"VISA"})");

    CallbackAnswer details;
    searchTransactionsDetails(MERCHANT, "{}", 1, -1, &details, path(), CallbackAnswer::record);
    ASSERT_EQ(details.code, EC_NO_ERROR) << details;
    EXPECT_EQ(details.json()["data"].size(), 2u);
    EXPECT_TRUE(details.json()["data"][0].contains("merchant"));
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search/details");

    CallbackAnswer fields;
    getSearchFields(MERCHANT, &fields, path(), CallbackAnswer::record);
    ASSERT_EQ(fields.code, EC_NO_ERROR) << fields;
    EXPECT_NE(fields.message.find("\"brand\""), std::string::npos) << fields;

    CallbackAnswer values;
    getSearchFieldValues(MERCHANT, "brand", "vi", &values, path(), CallbackAnswer::record);
    ASSERT_EQ(values.code, EC_NO_ERROR) << values;
    EXPECT_EQ(values.json()["data"], json::array({"VISA"}));
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search/fields/brand/values");
    EXPECT_EQ(lastApiRequest()["query"], "value=vi");
}

TEST_F(TransactionsTest, PagingQueryLeavesOutNegativeValues) {
    const struct {
        int offset;
        int limit;
        const char* query;
    } cases[] = {{0, 10, "offset=0&limit=10"}, {-1, 10, "limit=10"}, {3, -1, "offset=3"}, {-1, -1, ""}};
    for (const auto& c : cases) {
        CallbackAnswer answer;
        searchTransactions(MERCHANT, "{}", c.offset, c.limit, &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
        EXPECT_EQ(lastApiRequest()["query"], c.query);
        searchTransactionsDetails(MERCHANT, "{}", c.offset, c.limit, &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(lastApiRequest()["query"], c.query);
    }
}

// A field name that looks like a path and a query reaches the service as one
// encoded path segment: nothing is climbed and no parameter is added.
TEST_F(TransactionsTest, FieldAndValueStayOneSegmentAndOneValue) {
    CallbackAnswer answer;
    getSearchFieldValues(MERCHANT, "a/../b?x=1", "v&offset=5", &answer, path(), CallbackAnswer::record);
    expectRecord(answer, "TransactionsClientException", 404);
    const json request = lastApiRequest();
    EXPECT_EQ(request["path"], "/transaction/v1/transactions/search/fields/a/../b?x=1/values");
    EXPECT_EQ(request["query"], "value=v%26offset%3D5");

    // Text the caller encoded already arrives as it was given, not encoded twice.
    CallbackAnswer encoded;
    getSearchFieldValues(MERCHANT, "card%20brand", "caf%C3%A9%20bar", &encoded, path(), CallbackAnswer::record);
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search/fields/card brand/values");
    EXPECT_EQ(lastApiRequest()["query"], "value=caf%C3%A9%20bar");

    CallbackAnswer empty;
    getSearchFieldValues(MERCHANT, "brand", "", &empty, path(), CallbackAnswer::record);
    EXPECT_EQ(lastApiRequest()["query"], "");
}

TEST_F(TransactionsTest, ServiceErrorsBecomeTransactionsRecords) {
    CallbackAnswer missing;
    getTransactionById(MERCHANT, OTHER_ID, &missing, path(), CallbackAnswer::record);
    expectRecord(missing, "TransactionsClientException", 404);
    EXPECT_NE(missing.json()["message"].get<std::string>().find(OTHER_ID), std::string::npos) << missing;

    scriptApi("POST", "/transaction/v1/transactions", 500, {{"title", "Internal Server Error"}});
    expectRecord(create("{}"), "TransactionsServerException", 500);

    scriptApi("GET", "/transaction/v1/transactions/search/fields", 302, "", {{"Location", "/elsewhere"}});
    CallbackAnswer redirected;
    getSearchFields(MERCHANT, &redirected, path(), CallbackAnswer::record);
    expectRecord(redirected, "Exception", EC_EXCEPTION);
    EXPECT_EQ(json::parse(redirected.json()["message"].get<std::string>())["code"], 2);
}

// A token the library cannot read (no two dots) makes the claims decoding
// fail; that failure too reaches the caller as one code-15 record.
TEST_F(TransactionsTest, AnUnreadableTokenEndsAsAnExceptionRecord) {
    sim().script(
        {{"host", "auth"},
         {"method", "POST"},
         {"path", std::string("/device-authentication/v1/p720/merchants/") + MERCHANT},
         {"status", 201},
         {"body", {{"access_token", "opaque"}, {"expires_in", 3600}, {"refresh_token", "r"}, {"client_id", "c"}}}});
    CallbackAnswer answer = create("{}");
    expectRecord(answer, "Exception", EC_EXCEPTION);
    EXPECT_EQ(answer.json()["message"], "Invalid JWT format");
    EXPECT_TRUE(apiRequests().empty());
}

using Call = std::function<void(const char* path, CallbackAnswer*)>;

struct CheckCase {
    const char* name;
    Call call;
    ErrorCode code;
    const char* text;
};

TEST_F(TransactionsTest, ArgumentsAreCheckedInOrder) {
    const char* bad = "not-a-uuid";
    const auto record = CallbackAnswer::record;
    const CheckCase cases[] = {
        {"create: null path", [&](const char*, CallbackAnswer* a) { createTransaction(bad, "{", a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"create: merchant", [&](const char* p, CallbackAnswer* a) { createTransaction(bad, "{", a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"create: message", [&](const char* p, CallbackAnswer* a) { createTransaction(MERCHANT, "{", a, p, record); },
         EC_INVALID_REQUEST, "serializedMessage is not a valid JSON"},
        {"create: null message",
         [&](const char* p, CallbackAnswer* a) { createTransaction(MERCHANT, nullptr, a, p, record); },
         EC_INVALID_REQUEST, "serializedMessage is not a valid JSON"},
        {"search: null path",
         [&](const char*, CallbackAnswer* a) { searchTransactions(bad, "x", 0, 1, a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"search: merchant",
         [&](const char* p, CallbackAnswer* a) { searchTransactions(bad, "x", 0, 1, a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"search: message",
         [&](const char* p, CallbackAnswer* a) { searchTransactions(MERCHANT, "x", 0, 1, a, p, record); },
         EC_INVALID_REQUEST, "serializedMessage is not a valid JSON"},
        {"details: null path",
         [&](const char*, CallbackAnswer* a) { searchTransactionsDetails(bad, "x", 0, 1, a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"details: merchant",
         [&](const char* p, CallbackAnswer* a) { searchTransactionsDetails(nullptr, "x", 0, 1, a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"details: request",
         [&](const char* p, CallbackAnswer* a) { searchTransactionsDetails(MERCHANT, "x", 0, 1, a, p, record); },
         EC_INVALID_REQUEST, "request is not a valid JSON"},
        {"details: null request",
         [&](const char* p, CallbackAnswer* a) { searchTransactionsDetails(MERCHANT, nullptr, 0, 1, a, p, record); },
         EC_INVALID_REQUEST, "request is not a valid JSON"},
        {"fields: null path", [&](const char*, CallbackAnswer* a) { getSearchFields(bad, a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"fields: merchant", [&](const char* p, CallbackAnswer* a) { getSearchFields(bad, a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"values: null path",
         [&](const char*, CallbackAnswer* a) { getSearchFieldValues(bad, nullptr, nullptr, a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"values: merchant",
         [&](const char* p, CallbackAnswer* a) { getSearchFieldValues(bad, nullptr, nullptr, a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"values: null field",
         [&](const char* p, CallbackAnswer* a) { getSearchFieldValues(MERCHANT, nullptr, nullptr, a, p, record); },
         EC_INVALID_PARAMETERS, "field is empty"},
        {"values: null value",
         [&](const char* p, CallbackAnswer* a) { getSearchFieldValues(MERCHANT, "brand", nullptr, a, p, record); },
         EC_INVALID_PARAMETERS, "fieldValue is empty"},
        {"byId: null path", [&](const char*, CallbackAnswer* a) { getTransactionById(bad, bad, a, nullptr, record); },
         EC_INVALID_PARAMETERS, "path is empty"},
        {"byId: merchant first", [&](const char* p, CallbackAnswer* a) { getTransactionById(bad, bad, a, p, record); },
         EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"},
        {"byId: transaction",
         [&](const char* p, CallbackAnswer* a) { getTransactionById(MERCHANT, bad, a, p, record); },
         EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID"},
        {"byId: null transaction",
         [&](const char* p, CallbackAnswer* a) { getTransactionById(MERCHANT, nullptr, a, p, record); },
         EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID"},
    };
    const std::string fresh = appDir_ + "-never-created";
    for (const auto& c : cases) {
        CallbackAnswer answer;
        c.call(fresh.c_str(), &answer);
        EXPECT_EQ(answer.calls, 1) << c.name;
        EXPECT_EQ(answer.code, c.code) << c.name;
        EXPECT_EQ(answer.message, c.text) << c.name;
    }
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "a rejected call created the application directory";
    EXPECT_TRUE(sim().requests().empty());
}

TEST_F(TransactionsTest, ANullCallbackReturnsAtOnce) {
    createTransaction(MERCHANT, "{}", nullptr, path(), nullptr);
    searchTransactions(MERCHANT, "{}", 0, 1, nullptr, path(), nullptr);
    getSearchFields(MERCHANT, nullptr, path(), nullptr);
    getSearchFieldValues(MERCHANT, nullptr, nullptr, nullptr, path(), nullptr);
    searchTransactionsDetails(MERCHANT, "{}", 0, 1, nullptr, path(), nullptr);
    getTransactionById(MERCHANT, OTHER_ID, nullptr, path(), nullptr);
    EXPECT_TRUE(sim().requests().empty());
}

}  // namespace
