// The six transaction functions through the shared library against the simulator.
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <regex>
#include <string>

namespace {

using nlohmann::json;
using zeltest::CallbackAnswer;

// The pattern accepts only lowercase hex in 8-4-4-4-12 groups, with the version digit 7 and a
// variant nibble of 8, 9, a or b, so an uppercase or version-4 key fails the match.
const std::regex VERSION7_KEY("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class TransactionsTest : public zeltest::ServiceCallTest {
protected:
    // Returns the answer unchecked so that failure tests can inspect it; created adds the success
    // expectation on top of it.
    CallbackAnswer create(const char* message) {
        CallbackAnswer answer;
        createTransaction(MERCHANT, message, &answer, path(), CallbackAnswer::record);
        return answer;
    }

    // Creates a transaction and returns the stored document.
    json created(const char* message) {
        CallbackAnswer answer = create(message);
        // EXPECT rather than ASSERT lets the test go on, so a failed creation still returns
        // whatever json the answer holds.
        EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
        return answer.json();
    }

    // The claims the simulator put into the terminal's token, as it reports them.
    json identity() {
        CallbackAnswer answer;
        // An empty JSON object is passed as the request, so the answer is only the simulator's
        // view of the token claims.
        getDeviceConfigurations(MERCHANT, "{}", &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
        return answer.json();
    }
};

TEST_F(TransactionsTest, CreationCompletesTheMessageAndSendsAFreshIdempotencyKey) {
    const json id = identity();
    // The message brings its own merchant id, which the stored document replaces with MERCHANT,
    // while the merchant name is kept as given.
    const json first = created(R"({"amount":1250,"merchant":{"id":"someone else","name":"Corner shop"}})");
    EXPECT_EQ(first["amount"], 1250);
    EXPECT_EQ(first["merchant"]["id"], MERCHANT);
    EXPECT_EQ(first["merchant"]["name"], "Corner shop");
    // Store and device ids are not in the message at all; they come from the claims that
    // identity() reports.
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

    // Even an empty message gets a new key, so a key is never reused from one creation to the
    // next.
    created("{}");
    EXPECT_NE(header(lastApiRequest(), "X-ZEL-Idempotency-Key"), key);
}

TEST_F(TransactionsTest, StoredTransactionsAreFoundAgain) {
    // Two of the three stored transactions are VISA, which is the count the brand search must
    // return.
    const json a = created(R"({"amount":100,"brand":"VISA"})");
    created(R"({"amount":200,"brand":"MASTERCARD"})");
    created(R"({"amount":300,"brand":"VISA"})");

    CallbackAnswer byId;
    // The id is the one the service assigned, read from the stored document a.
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
    // Offset 1 with limit -1 sends only the offset; of the three stored transactions, skipping one
    // leaves two rows.
    searchTransactionsDetails(MERCHANT, "{}", 1, -1, &details, path(), CallbackAnswer::record);
    ASSERT_EQ(details.code, EC_NO_ERROR) << details;
    EXPECT_EQ(details.json()["data"].size(), 2u);
    EXPECT_TRUE(details.json()["data"][0].contains("merchant"));
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search/details");

    CallbackAnswer fields;
    getSearchFields(MERCHANT, &fields, path(), CallbackAnswer::record);
    ASSERT_EQ(fields.code, EC_NO_ERROR) << fields;
    // Only the raw text is searched for the quoted field name, since the shape of the fields
    // answer is not fixed here.
    EXPECT_NE(fields.message.find("\"brand\""), std::string::npos) << fields;

    CallbackAnswer values;
    // The lowercase "vi" selects VISA and not MASTERCARD, so the simulator's value match ignores
    // case.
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
        // The same answer object is reused; only the query of the details request is checked.
        searchTransactionsDetails(MERCHANT, "{}", c.offset, c.limit, &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(lastApiRequest()["query"], c.query);
    }
}

// A field name that looks like a path and a query reaches the service as one
// encoded path segment: nothing is climbed and no parameter is added.
TEST_F(TransactionsTest, FieldAndValueStayOneSegmentAndOneValue) {
    CallbackAnswer answer;
    getSearchFieldValues(MERCHANT, "a/../b?x=1", "v&offset=5", &answer, path(), CallbackAnswer::record);
    // The service knows no field of that name, so the call ends as a 404 client record.
    expectRecord(answer, "TransactionsClientException", 404);
    const json request = lastApiRequest();
    EXPECT_EQ(request["path"], "/transaction/v1/transactions/search/fields/a/../b?x=1/values");
    // The value's & and = are percent-encoded, so they cannot start a second parameter.
    EXPECT_EQ(request["query"], "value=v%26offset%3D5");

    // Text the caller encoded already arrives as it was given, not encoded twice.
    CallbackAnswer encoded;
    getSearchFieldValues(MERCHANT, "card%20brand", "caf%C3%A9%20bar", &encoded, path(), CallbackAnswer::record);
    // The simulator reports the path decoded, so "card brand" shows that the caller's %20 was sent
    // as it was and not encoded again as %2520.
    EXPECT_EQ(lastApiRequest()["path"], "/transaction/v1/transactions/search/fields/card brand/values");
    EXPECT_EQ(lastApiRequest()["query"], "value=caf%C3%A9%20bar");

    CallbackAnswer empty;
    getSearchFieldValues(MERCHANT, "brand", "", &empty, path(), CallbackAnswer::record);
    // An empty value sends no query at all, not "value=".
    EXPECT_EQ(lastApiRequest()["query"], "");
}

TEST_F(TransactionsTest, ServiceErrorsBecomeTransactionsRecords) {
    CallbackAnswer missing;
    getTransactionById(MERCHANT, OTHER_ID, &missing, path(), CallbackAnswer::record);
    expectRecord(missing, "TransactionsClientException", 404);
    // OTHER_ID was never stored, and the 404 record's message names that id.
    EXPECT_NE(missing.json()["message"].get<std::string>().find(OTHER_ID), std::string::npos) << missing;

    // A scripted 500 on creation maps to the server exception name instead of the client one.
    scriptApi("POST", "/transaction/v1/transactions", 500, {{"title", "Internal Server Error"}});
    expectRecord(create("{}"), "TransactionsServerException", 500);

    // The redirect is not followed; it ends as a generic code-15 record whose message is itself
    // JSON with the inner code 2.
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
    // Because the claims cannot be read, the failure comes before any service request is sent.
    EXPECT_TRUE(apiRequests().empty());
}

}  // namespace
