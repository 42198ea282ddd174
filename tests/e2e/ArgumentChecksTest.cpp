// The argument checks of the eleven service functions, in their documented order, through
// the shared library: one table of calls, each with the code and the message of the first
// check that fails. A rejected call answers once, sends nothing and creates nothing: not
// the application directory it names, nor the root directory's files when the path is empty.
#include "ScratchDir.h"
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using zeltest::CallbackAnswer;

using PathCall = std::function<void(const char* path, CallbackAnswer*)>;

// One table row: a label printed when an expectation fails, a call that fills the answer it is
// given, and the code and exact message of the first check that must fail.
struct CheckCase {
    std::string name;
    std::function<void(CallbackAnswer*)> call;
    ErrorCode code;
    std::string text;
};

// Messages shared by several rows; each is compared byte for byte with the callback's message, so
// any change to the library's wording must be repeated here.
const char* const PATH_EMPTY = "path is empty";
const char* const MERCHANT_BAD = "merchantId is not a valid UUID";
const char* const MESSAGE_BAD = "serializedMessage is not a valid JSON";
const char* const REQUEST_BAD = "request is not a valid JSON";

class ArgumentChecks : public zeltest::ServiceCallTest {
protected:
    // Runs the base set-up first, then writes two real files so that upload rows with absolute
    // paths get past the file checks and reach the type checks.
    void SetUp() override {
        ServiceCallTest::SetUp();
        merchantFile_ = files_ / "merchant.pdf";
        consumerFile_ = files_ / "consumer.txt";
        zeltest::writeFile(merchantFile_, "%PDF-1.4 merchant copy");
        zeltest::writeFile(consumerFile_, "consumer copy");
    }

    // Every function, with every other argument wrong as well: the path is checked first.
    static std::vector<std::pair<const char*, PathCall>> everyFunctionWithBadArguments() {
        // Every argument after the path is wrong on purpose: "x" is neither a UUID nor JSON, and
        // "{" is unterminated JSON. So a row that answers PATH_EMPTY shows that the path was
        // checked before anything else.
        const auto r = CallbackAnswer::record;
        const char* bad = "x";
        // Eleven entries, one per service function; getMerchants takes only a context, a path and
        // a callback, so the path is the only argument it can get wrong.
        return {
            {"getDeviceConfigurations",
             [=](const char* p, CallbackAnswer* a) { getDeviceConfigurations(bad, "{", a, p, r); }},
            {"createTransaction", [=](const char* p, CallbackAnswer* a) { createTransaction(bad, "{", a, p, r); }},
            {"searchTransactions",
             [=](const char* p, CallbackAnswer* a) { searchTransactions(bad, "{", 0, 1, a, p, r); }},
            {"searchTransactionsDetails",
             [=](const char* p, CallbackAnswer* a) { searchTransactionsDetails(bad, "{", 0, 1, a, p, r); }},
            {"getSearchFields", [=](const char* p, CallbackAnswer* a) { getSearchFields(bad, a, p, r); }},
            {"getSearchFieldValues",
             [=](const char* p, CallbackAnswer* a) { getSearchFieldValues(bad, nullptr, nullptr, a, p, r); }},
            {"getTransactionById", [=](const char* p, CallbackAnswer* a) { getTransactionById(bad, bad, a, p, r); }},
            {"getReceiptDownloadLink",
             [=](const char* p, CallbackAnswer* a) { getReceiptDownloadLink(bad, bad, a, p, r); }},
            {"createShareReceiptAction",
             [=](const char* p, CallbackAnswer* a) { createShareReceiptAction(bad, bad, "{", a, p, r); }},
            {"uploadReceipts",
             [=](const char* p, CallbackAnswer* a) { uploadReceipts(bad, "{", "rel", "rel", a, p, r); }},
            {"getMerchants", [=](const char* p, CallbackAnswer* a) { getMerchants(a, p, r); }},
        };
    }

    // `p`: an application directory that a passing call would create.
    std::vector<CheckCase> cases(const char* p) const {
        // bad fails the UUID check, while mixedCase mixes upper-case and lower-case hex digits and
        // must pass it, so its row fails only at the message.
        const auto r = CallbackAnswer::record;
        const char* bad = "not-a-uuid";
        const char* mixedCase = "0F8FAD5B-d9cb-469f-a165-70867728950e";
        // The paths are held as std::string copies that the [=] lambdas capture by value, so each
        // c_str() pointer stays valid for as long as its row's lambda exists, after cases has
        // returned.
        const std::string m = merchantFile_;
        const std::string c = consumerFile_;
        const std::string absent = files_ / "absent.pdf";
        std::vector<CheckCase> table;
        // Two rows per function, a null path and an empty one, give 22 rows that each expect
        // EC_INVALID_PARAMETERS with PATH_EMPTY.
        for (const auto& function : everyFunctionWithBadArguments()) {
            const PathCall call = function.second;
            // call is copied into each lambda, so the rows keep their own function object after
            // the temporary vector from everyFunctionWithBadArguments is destroyed.
            table.push_back({std::string(function.first) + ": null path", [=](CallbackAnswer* a) { call(nullptr, a); },
                             EC_INVALID_PARAMETERS, PATH_EMPTY});
            table.push_back({std::string(function.first) + ": empty path", [=](CallbackAnswer* a) { call("", a); },
                             EC_INVALID_PARAMETERS, PATH_EMPTY});
        }
        // Within each function the rows follow its check order: a row that passes one check on
        // purpose shows which check the library runs next.
        const std::vector<CheckCase> rest = {
            // The path "/" passes its check; the merchant check then fails.
            {"configuration: root path passes",
             [=](CallbackAnswer* a) { getDeviceConfigurations(bad, "{}", a, "/", r); }, EC_INVALID_MERCHANT_ID,
             MERCHANT_BAD},
            {"configuration: merchant before message",
             [=](CallbackAnswer* a) { getDeviceConfigurations(bad, "{", a, p, r); }, EC_INVALID_MERCHANT_ID,
             MERCHANT_BAD},
            {"configuration: null merchant",
             [=](CallbackAnswer* a) { getDeviceConfigurations(nullptr, "{}", a, p, r); }, EC_INVALID_MERCHANT_ID,
             MERCHANT_BAD},
            {"configuration: braced merchant",
             [=](CallbackAnswer* a) {
                 // The braced form is rejected even though the UUID inside the braces is well
                 // formed.
                 getDeviceConfigurations("{0f8fad5b-d9cb-469f-a165-70867728950e}", "{}", a, p, r);
             },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"configuration: mixed-case merchant passes",
             [=](CallbackAnswer* a) { getDeviceConfigurations(mixedCase, "{", a, p, r); }, EC_INVALID_REQUEST,
             MESSAGE_BAD},
            {"configuration: broken message",
             [=](CallbackAnswer* a) { getDeviceConfigurations(MERCHANT, "{", a, p, r); }, EC_INVALID_REQUEST,
             MESSAGE_BAD},
            {"configuration: null message",
             [=](CallbackAnswer* a) { getDeviceConfigurations(MERCHANT, nullptr, a, p, r); }, EC_INVALID_REQUEST,
             MESSAGE_BAD},

            {"create: merchant", [=](CallbackAnswer* a) { createTransaction(bad, "{", a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"create: message", [=](CallbackAnswer* a) { createTransaction(MERCHANT, "{", a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"create: null message", [=](CallbackAnswer* a) { createTransaction(MERCHANT, nullptr, a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"search: merchant", [=](CallbackAnswer* a) { searchTransactions(bad, "x", 0, 1, a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"search: message", [=](CallbackAnswer* a) { searchTransactions(MERCHANT, "x", 0, 1, a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"details: null merchant",
             [=](CallbackAnswer* a) { searchTransactionsDetails(nullptr, "x", 0, 1, a, p, r); }, EC_INVALID_MERCHANT_ID,
             MERCHANT_BAD},
            {"details: request", [=](CallbackAnswer* a) { searchTransactionsDetails(MERCHANT, "x", 0, 1, a, p, r); },
             EC_INVALID_REQUEST, REQUEST_BAD},
            {"details: null request",
             [=](CallbackAnswer* a) { searchTransactionsDetails(MERCHANT, nullptr, 0, 1, a, p, r); },
             EC_INVALID_REQUEST, REQUEST_BAD},
            {"fields: merchant", [=](CallbackAnswer* a) { getSearchFields(bad, a, p, r); }, EC_INVALID_MERCHANT_ID,
             MERCHANT_BAD},
            {"values: merchant", [=](CallbackAnswer* a) { getSearchFieldValues(bad, nullptr, nullptr, a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"values: null field",
             [=](CallbackAnswer* a) { getSearchFieldValues(MERCHANT, nullptr, nullptr, a, p, r); },
             EC_INVALID_PARAMETERS, "field is empty"},
            {"values: null value",
             [=](CallbackAnswer* a) { getSearchFieldValues(MERCHANT, "brand", nullptr, a, p, r); },
             EC_INVALID_PARAMETERS, "fieldValue is empty"},
            {"values: empty field passes",
             [=](CallbackAnswer* a) { getSearchFieldValues(MERCHANT, "", nullptr, a, p, r); }, EC_INVALID_PARAMETERS,
             "fieldValue is empty"},
            {"byId: merchant first", [=](CallbackAnswer* a) { getTransactionById(bad, bad, a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"byId: transaction", [=](CallbackAnswer* a) { getTransactionById(MERCHANT, bad, a, p, r); },
             EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID"},
            {"byId: null transaction", [=](CallbackAnswer* a) { getTransactionById(MERCHANT, nullptr, a, p, r); },
             EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID"},

            {"link: merchant first", [=](CallbackAnswer* a) { getReceiptDownloadLink("x", "x", a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"link: receipt", [=](CallbackAnswer* a) { getReceiptDownloadLink(MERCHANT, "x", a, p, r); },
             EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID"},
            {"share: merchant", [=](CallbackAnswer* a) { createShareReceiptAction("x", "x", "{", a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"share: receipt", [=](CallbackAnswer* a) { createShareReceiptAction(MERCHANT, "x", "{", a, p, r); },
             EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID"},
            {"share: message", [=](CallbackAnswer* a) { createShareReceiptAction(MERCHANT, OTHER_ID, "{", a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"share: null message",
             [=](CallbackAnswer* a) { createShareReceiptAction(MERCHANT, OTHER_ID, nullptr, a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"upload: merchant", [=](CallbackAnswer* a) { uploadReceipts("x", "{", nullptr, nullptr, a, p, r); },
             EC_INVALID_MERCHANT_ID, MERCHANT_BAD},
            {"upload: message before types",
             [=](CallbackAnswer* a) {
                 // The closing brace is missing, so the JSON check fails before the types list is
                 // read, although MERCHANT is named and no merchant file is given.
                 uploadReceipts(MERCHANT, "{\"types\":[\"MERCHANT\"]", nullptr, nullptr, a, p, r);
             },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            {"upload: null message",
             [=](CallbackAnswer* a) { uploadReceipts(MERCHANT, nullptr, nullptr, nullptr, a, p, r); },
             EC_INVALID_REQUEST, MESSAGE_BAD},
            // An array is JSON: the file checks come next.
            {"upload: array message passes",
             [=](CallbackAnswer* a) { uploadReceipts(MERCHANT, "[]", nullptr, absent.c_str(), a, p, r); },
             EC_INVALID_PARAMETERS, "UNABLE_TO_GET_CONSUMER_FILE"},
            {"upload: merchant type, no file",
             [=](CallbackAnswer* a) {
                 // Valid JSON names the MERCHANT type but gives no merchant file, and that is
                 // reported before any file is opened.
                 uploadReceipts(MERCHANT, R"({"types":["MERCHANT"]})", nullptr, nullptr, a, p, r);
             },
             EC_INVALID_PARAMETERS, "MERCHANT_FILE_IS_MISSING"},
            {"upload: merchant type, relative file",
             [=](CallbackAnswer* a) {
                 // A relative name gets the same answer as no file at all, even though
                 // merchant.pdf exists in files_.
                 uploadReceipts(MERCHANT, R"({"types":["MERCHANT"]})", "merchant.pdf", nullptr, a, p, r);
             },
             EC_INVALID_PARAMETERS, "MERCHANT_FILE_IS_MISSING"},
            {"upload: merchant file, no type",
             [=](CallbackAnswer* a) { uploadReceipts(MERCHANT, R"({"types":["CONSUMER"]})", "", c.c_str(), a, p, r); },
             EC_INVALID_PARAMETERS, "MERCHANT_TYPE_IS_MISSING"},
            {"upload: consumer type, no file",
             [=](CallbackAnswer* a) {
                 // Both types are named but only the merchant file is given; the merchant pair
                 // passes, so the consumer check is the one that answers.
                 uploadReceipts(MERCHANT, R"({"types":["MERCHANT","CONSUMER"]})", m.c_str(), nullptr, a, p, r);
             },
             EC_INVALID_PARAMETERS, "CONSUMER_FILE_IS_MISSING"},
            {"upload: consumer file, no type",
             [=](CallbackAnswer* a) {
                 // Both files are given but only MERCHANT is listed, so the consumer file without
                 // its type is rejected.
                 uploadReceipts(MERCHANT, R"({"types":["MERCHANT"]})", m.c_str(), c.c_str(), a, p, r);
             },
             EC_INVALID_PARAMETERS, "CONSUMER_TYPE_IS_MISSING"},
            {"upload: merchant file absent",
             [=](CallbackAnswer* a) {
                 // An absolute path to a file that does not exist passes the missing-file check
                 // and fails only when the file is fetched.
                 uploadReceipts(MERCHANT, R"({"types":["MERCHANT"]})", absent.c_str(), nullptr, a, p, r);
             },
             EC_INVALID_PARAMETERS, "UNABLE_TO_GET_MERCHANT_FILE"},
            {"upload: type list with a blank is not read",
             [=](CallbackAnswer* a) {
                 // With a blank after the colon, the expected answer matches the "[]" row rather
                 // than MERCHANT_FILE_IS_MISSING, although no merchant file is passed.
                 uploadReceipts(MERCHANT, R"({"types": ["MERCHANT"]})", nullptr, absent.c_str(), a, p, r);
             },
             EC_INVALID_PARAMETERS, "UNABLE_TO_GET_CONSUMER_FILE"},
        };
        // The path rows for every function come first, followed by the per-function rows.
        table.insert(table.end(), rest.begin(), rest.end());
        return table;
    }

    // Holds the two written files and the name of the absent one; merchantFile_ and consumerFile_
    // are the absolute paths filled in SetUp.
    zeltest::ScratchDir files_;
    std::string merchantFile_;
    std::string consumerFile_;
};

TEST_F(ArgumentChecks, TheFirstFailingCheckAnswersAndNothingHappens) {
    // A sibling of the application directory that no call should create; if it exists afterwards,
    // some rejected call went on far enough to set up its directory.
    const std::string fresh = appDir_ + "-never-created";
    // The "/" row passes the path check with the root as its directory, so the state of these root
    // entries is recorded first; the final checks fail only if a call created them.
    const bool rootFileExisted = access("/P720Parameters.json", F_OK) == 0;
    const bool rootFolderExisted = access("/ZEL_TMP", F_OK) == 0;
    // Each row gets a fresh answer, so calls counts the answers to that one call: 0 means no
    // answer was given and 2 means it answered twice.
    for (const CheckCase& c : cases(fresh.c_str())) {
        CallbackAnswer answer;
        c.call(&answer);
        EXPECT_EQ(answer.calls, 1) << c.name;
        EXPECT_EQ(answer.code, c.code) << c.name;
        EXPECT_EQ(answer.message, c.text) << c.name;
    }
    // These checks run once after all the rows, so they cover every rejected call together.
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "a rejected call created the application directory";
    EXPECT_TRUE(rootFileExisted || access("/P720Parameters.json", F_OK) != 0);
    EXPECT_TRUE(rootFolderExisted || access("/ZEL_TMP", F_OK) != 0);
    // Not one request reached the simulator, so no rejected call sent anything over the network.
    EXPECT_TRUE(sim().requests().empty());
}

// Without a callback a function returns at once, whatever its other arguments:
// nothing is checked, sent or created.
TEST_F(ArgumentChecks, ANullCallbackReturnsAtOnce) {
    // Three paths: the prepared application directory, a fresh one, and null. With a null callback
    // none of them may lead to a check, a request or a new directory.
    const std::string fresh = appDir_ + "-never-created";
    for (const char* p : {path(), fresh.c_str(), static_cast<const char*>(nullptr)}) {
        // The context and callback arguments are both null here, and the other arguments would
        // pass their checks.
        getDeviceConfigurations(MERCHANT, "{}", nullptr, p, nullptr);
        createTransaction(MERCHANT, "{}", nullptr, p, nullptr);
        searchTransactions(MERCHANT, "{}", 0, 1, nullptr, p, nullptr);
        searchTransactionsDetails(MERCHANT, "{}", 0, 1, nullptr, p, nullptr);
        getSearchFields(MERCHANT, nullptr, p, nullptr);
        getSearchFieldValues(MERCHANT, nullptr, nullptr, nullptr, p, nullptr);
        getTransactionById(MERCHANT, OTHER_ID, nullptr, p, nullptr);
        getReceiptDownloadLink(MERCHANT, OTHER_ID, nullptr, p, nullptr);
        createShareReceiptAction(MERCHANT, OTHER_ID, "{}", nullptr, p, nullptr);
        uploadReceipts(MERCHANT, "{}", nullptr, nullptr, nullptr, p, nullptr);
        getMerchants(nullptr, p, nullptr);
    }
    // fresh would have been created by any call that got past the callback check with that path.
    EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "a call without a callback created the application directory";
    EXPECT_TRUE(sim().requests().empty());
}

}  // namespace
