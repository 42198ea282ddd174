// The three receipt functions through the shared library against the simulator.
#include "ScratchDir.h"
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zeltest::CallbackAnswer;

// Base path of the receipt endpoints; every expected request line below is built from it.
const std::string RECEIPTS = "/digital-receipt/v1/receipts";

// SetUp writes the two receipt copies into a scratch directory for each test. Passing a copy's
// path or nullptr to upload chooses which copies are sent.
class DigitalReceiptTest : public zeltest::ServiceCallTest {
protected:
    // The base SetUp runs first. The files are written afresh in every test, so the bodies checked
    // in the uploads are always these exact strings.
    void SetUp() override {
        ServiceCallTest::SetUp();
        merchantFile_ = files_ / "merchant.pdf";
        consumerFile_ = files_ / "consumer.txt";
        // The merchant copy begins like a PDF and the consumer copy is plain text, so each upload
        // body can be told apart.
        zeltest::writeFile(merchantFile_, "%PDF-1.4 merchant copy");
        zeltest::writeFile(consumerFile_, "consumer copy");
    }

    // A null URI leaves that copy out: OnlyTheGivenFileIsUploaded sees one creation and one upload
    // when only the consumer path is given.
    CallbackAnswer upload(const std::string& message, const char* merchantUri, const char* consumerUri) {
        CallbackAnswer answer;
        uploadReceipts(MERCHANT, message.c_str(), merchantUri, consumerUri, &answer, path(), CallbackAnswer::record);
        return answer;
    }

    // The receipts the simulator holds for the merchant.
    json storedReceipts() { return sim().state()["receipts"][MERCHANT]; }

    // "METHOD path?query" of every request the API host received.
    std::vector<std::string> apiCalls() {
        // The query is appended with "?" only when it is not empty. For example, a creation gives
        // "POST /digital-receipt/v1/receipts" and an upload gives "POST
        // /digital-receipt/v1/receipts/<id>/upload?receiptType=CONSUMER".
        std::vector<std::string> calls;
        for (const auto& r : apiRequests()) {
            std::string query = r["query"].get<std::string>();
            calls.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() +
                            (query.empty() ? "" : "?" + query));
        }
        return calls;
    }

    // Built together with the fixture, before SetUp derives the two file paths from it.
    zeltest::ScratchDir files_;
    std::string merchantFile_;
    std::string consumerFile_;
};

TEST_F(DigitalReceiptTest, UploadCreatesTheReceiptAndSendsBothFilesInTypeOrder) {
    // The types list CONSUMER before MERCHANT, while the merchant file comes first in the
    // arguments. The expected calls show that uploads follow the order of the types.
    CallbackAnswer answer = upload(R"({"types":["CONSUMER","MERCHANT"],"transactionId":"t-1"})", merchantFile_.c_str(),
                                   consumerFile_.c_str());
    ASSERT_EQ(answer.code, EC_NO_ERROR) << answer;
    const json stored = storedReceipts();
    ASSERT_EQ(stored.size(), 1u);
    const std::string id = stored[0]["id"];
    // On success the callback message is the bare id the simulator gave the new receipt.
    EXPECT_EQ(answer.message, id);
    EXPECT_EQ(apiCalls(), (std::vector<std::string>{"POST " + RECEIPTS,
                                                    "POST " + RECEIPTS + "/" + id + "/upload?receiptType=CONSUMER",
                                                    "POST " + RECEIPTS + "/" + id + "/upload?receiptType=MERCHANT"}));
    // Index 0 is the creation POST; indexes 1 and 2 are the uploads, in type order.
    const json uploads = apiRequests();
    EXPECT_EQ(uploads[1]["body"], "consumer copy");
    EXPECT_EQ(uploads[2]["body"], "%PDF-1.4 merchant copy");
    // The file upload is sent as octet-stream, and the creation request as JSON.
    EXPECT_EQ(header(uploads[2], "Content-Type"), "application/octet-stream");
    EXPECT_EQ(header(uploads[0], "Content-Type"), "application/json");
    EXPECT_EQ(stored[0]["files"].size(), 2u);
}

TEST_F(DigitalReceiptTest, OnlyTheGivenFileIsUploaded) {
    CallbackAnswer answer = upload(R"({"types":["CONSUMER"]})", nullptr, consumerFile_.c_str());
    ASSERT_EQ(answer.code, EC_NO_ERROR) << answer;
    const std::vector<std::string> calls = apiCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "POST " + RECEIPTS + "/" + answer.message + "/upload?receiptType=CONSUMER");
}

TEST_F(DigitalReceiptTest, AnExistingReceiptIsFetchedThroughItsLocationAndGetsItsFile) {
    // The message fixes the id, so the second upload collides with the receipt made by the first.
    const std::string message = R"({"id":"rcpt-42","types":["MERCHANT"]})";
    ASSERT_EQ(upload(message, merchantFile_.c_str(), nullptr).code, EC_NO_ERROR);
    // Clearing here leaves only the second upload's exchanges for apiCalls.
    sim().clearRequests();

    CallbackAnswer answer = upload(message, merchantFile_.c_str(), nullptr);
    ASSERT_EQ(answer.code, EC_NO_ERROR) << answer;
    EXPECT_EQ(answer.message, "rcpt-42");
    // The creation is answered with a conflict. The library then fetches the existing receipt and
    // uploads into it, and the callback still gets the receipt id.
    EXPECT_EQ(apiCalls(), (std::vector<std::string>{"POST " + RECEIPTS, "GET " + RECEIPTS + "/rcpt-42",
                                                    "POST " + RECEIPTS + "/rcpt-42/upload?receiptType=MERCHANT"}));
    EXPECT_FALSE(hasHeader(apiRequests()[1], "If-None-Match"));
}

// Header names are case-insensitive: a "location" in lower case (as HTTP/2
// delivers every name) still leads to the existing receipt.
TEST_F(DigitalReceiptTest, TheLocationHeaderIsFoundWhateverItsCase) {
    // The first upload makes rcpt-9 exist. The scripted 409 then answers the next creation with a
    // lower-case location header that names another host. The recorded GET carries only that
    // location's path.
    ASSERT_EQ(upload(R"({"id":"rcpt-9","types":["MERCHANT"]})", merchantFile_.c_str(), nullptr).code, EC_NO_ERROR);
    scriptApi("POST", RECEIPTS, 409, {{"title", "Conflict"}, {"code", "DR-DA-ERR-08"}},
              {{"location", "https://elsewhere.example" + RECEIPTS + "/rcpt-9"}});
    sim().clearRequests();
    CallbackAnswer answer = upload(R"({"types":["MERCHANT"]})", merchantFile_.c_str(), nullptr);
    ASSERT_EQ(answer.code, EC_NO_ERROR) << answer;
    EXPECT_EQ(answer.message, "rcpt-9");
    EXPECT_EQ(apiCalls()[1], "GET " + RECEIPTS + "/rcpt-9");
}

TEST_F(DigitalReceiptTest, AnExistingReceiptWithoutUploadEndsWithTheConflict) {
    // With no types and no files, this is a creation alone.
    ASSERT_EQ(upload(R"({"id":"rcpt-7","types":[]})", nullptr, nullptr).code, EC_NO_ERROR);
    sim().clearRequests();

    // The same id again: the creation conflicts and the receipt is fetched. With nothing to
    // upload, the call ends with the 409 record, whose message carries the conflict code.
    CallbackAnswer conflict = upload(R"({"id":"rcpt-7","types":[]})", nullptr, nullptr);
    expectRecord(conflict, "DigitalReceiptClientException", 409);
    EXPECT_NE(conflict.message.find("DR-DA-ERR-08"), std::string::npos) << conflict;
    EXPECT_EQ(apiCalls(), (std::vector<std::string>{"POST " + RECEIPTS, "GET " + RECEIPTS + "/rcpt-7"}));
}

TEST_F(DigitalReceiptTest, AConflictOfAnotherKindIsPassedOn) {
    // A conflict with a different code: the Location header is not followed, so the creation is
    // the only request.
    scriptApi("POST", RECEIPTS, 409, {{"title", "Conflict"}, {"code", "DR-DA-ERR-99"}},
              {{"Location", RECEIPTS + "/x"}});
    CallbackAnswer answer = upload(R"({"types":["MERCHANT"]})", merchantFile_.c_str(), nullptr);
    expectRecord(answer, "DigitalReceiptClientException", 409);
    EXPECT_NE(answer.message.find("DR-DA-ERR-99"), std::string::npos) << answer;
    EXPECT_EQ(apiCalls(), std::vector<std::string>{"POST " + RECEIPTS});
}

TEST_F(DigitalReceiptTest, AnExistingReceiptThatCannotBeFetchedEndsWithTheCreationFailure) {
    // The location names a receipt that does not exist. The GET fails, and the caller gets the
    // original 409 rather than the fetch's failure.
    scriptApi("POST", RECEIPTS, 409, {{"title", "Conflict"}, {"code", "DR-DA-ERR-08"}},
              {{"Location", RECEIPTS + "/gone"}});
    CallbackAnswer answer = upload(R"({"types":["MERCHANT"]})", merchantFile_.c_str(), nullptr);
    expectRecord(answer, "DigitalReceiptClientException", 409);
    EXPECT_EQ(apiCalls(), (std::vector<std::string>{"POST " + RECEIPTS, "GET " + RECEIPTS + "/gone"}));
}

TEST_F(DigitalReceiptTest, ServerErrorsBecomeDigitalReceiptRecords) {
    // A 502 on creation becomes a server record with 502 as its code.
    scriptApi("POST", RECEIPTS, 502, {{"title", "Bad Gateway"}});
    expectRecord(upload(R"({"types":[]})", nullptr, nullptr), "DigitalReceiptServerException", 502);

    // Creating rcpt-1 first lets the next call reach the upload step. The scripted 500 on the
    // upload path then fails that step.
    ASSERT_EQ(upload(R"({"id":"rcpt-1","types":["MERCHANT"]})", merchantFile_.c_str(), nullptr).code, EC_NO_ERROR);
    scriptApi("POST", RECEIPTS + "/rcpt-1/upload", 500, {{"title", "Internal Server Error"}});
    CallbackAnswer failedUpload = upload(R"({"id":"rcpt-1","types":["MERCHANT"]})", merchantFile_.c_str(), nullptr);
    expectRecord(failedUpload, "DigitalReceiptServerException", 500);
}

TEST_F(DigitalReceiptTest, ShareAndDownloadLink) {
    // The receipt is created under a fixed id. The share and link calls below for OTHER_ID
    // succeed, while the same calls with MERCHANT as the receipt id get 404.
    ASSERT_EQ(
        upload(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","types":["MERCHANT"]})", merchantFile_.c_str(), nullptr)
            .code,
        EC_NO_ERROR);

    CallbackAnswer shared;
    createShareReceiptAction(MERCHANT, OTHER_ID, R"({"email":"a@example.test"})", &shared, path(),
                             CallbackAnswer::record);
    ASSERT_EQ(shared.code, EC_NO_ERROR) << shared;
    // A successful share hands back an empty message.
    EXPECT_EQ(shared.message, "");
    // The share request accepts only problem+json, unlike the configuration call's Accept header.
    EXPECT_EQ(header(lastApiRequest(), "Accept"), "application/problem+json");
    // The simulator keeps the share's JSON body under the receipt, so the e-mail address can be
    // checked there.
    EXPECT_EQ(storedReceipts()[0]["shares"][0]["message"]["email"], "a@example.test");

    CallbackAnswer link;
    getReceiptDownloadLink(MERCHANT, OTHER_ID, &link, path(), CallbackAnswer::record);
    ASSERT_EQ(link.code, EC_NO_ERROR) << link;
    EXPECT_EQ(link.json()["receiptId"], OTHER_ID);
    // The link is requested from the receipt's path plus "/download-link".
    EXPECT_EQ(lastApiRequest()["path"], RECEIPTS + "/" + OTHER_ID + "/download-link");

    CallbackAnswer missing;
    getReceiptDownloadLink(MERCHANT, MERCHANT, &missing, path(), CallbackAnswer::record);
    expectRecord(missing, "DigitalReceiptClientException", 404);
    CallbackAnswer missingShare;
    createShareReceiptAction(MERCHANT, MERCHANT, "{}", &missingShare, path(), CallbackAnswer::record);
    expectRecord(missingShare, "DigitalReceiptClientException", 404);
}

}  // namespace
