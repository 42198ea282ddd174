// Creations whose outcome the caller never learnt, asked for again through the
// exported function against the platform simulator: sent with the first
// attempt's key (across calls and processes), so the platform records them
// once; settled creations and other messages get fresh keys; the journal
// holds no payment data and never stops a creation.
#include "LogCapture.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/call/CreationJournal.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>
#include <strings.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using tarvex::zelconnector::CreationJournal;
using tarvex::zelconnector::TokenStorage;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "5d1e7a3c-2b9f-4c6d-8e0a-1f2b3c4d5e6f";
const char* const CREATIONS = "/transaction/v1/transactions";
const char* const CARD_NUMBER = "4111111111111111";
const char* const REFERENCE = "ORDER-77881234";

struct Answer {
    int calls = 0;
    ErrorCode code = EC_UNKNOWN;
    std::string message;

    static void record(void* context, ErrorCode code, const char* message) {
        auto* answer = static_cast<Answer*>(context);
        ++answer->calls;
        answer->code = code;
        answer->message = message != nullptr ? message : "";
    }
};

std::string sale(int amount) {
    return R"({"type":"SALE","amount":{"value":)" + std::to_string(amount) + R"(,"currency":"EUR"},"card":{"pan":")" +
           CARD_NUMBER + R"("},"reference":")" + REFERENCE + R"("})";
}

std::string header(const Json& request, const char* name) {
    for (const auto& h : request["headers"].items()) {
        if (strcasecmp(h.key().c_str(), name) == 0) return h.value().get<std::string>();
    }
    return "";
}

class CreationJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
    }

    static zeltest::PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    Answer create(const std::string& message) const {
        Answer answer;
        createTransaction(MERCHANT.c_str(), message.c_str(), &answer, appDir_.c_str(), Answer::record);
        return answer;
    }

    // The keys of the creations the API host received, oldest first.
    static std::vector<std::string> sentKeys() {
        std::vector<std::string> keys;
        for (const Json& r : sim().requests("api")) {
            if (r["method"] == "POST" && r["path"] == CREATIONS) keys.push_back(header(r, "X-ZEL-Idempotency-Key"));
        }
        return keys;
    }

    static Json transactions() {
        const Json stored = sim().state()["transactions"];
        return stored.contains(MERCHANT) ? stored[MERCHANT] : Json::array();
    }

    // Every answer of the next `times` creations is lost after the service recorded it.
    static void loseAnswers(int times) {
        sim().script(
            {{"host", "api"}, {"method", "POST"}, {"path", CREATIONS}, {"fault", "handleThenClose"}, {"times", times}});
    }

    // Waits until the simulator is done with the request that script `scriptId` held.
    static void waitUntilAnswered(uint64_t scriptId) {
        for (int i = 0; i < 1000; ++i) {
            for (const Json& r : sim().requests("api")) {
                if (r["scriptId"] == scriptId && r["status"] != 0) return;
            }
            ::usleep(10000);
        }
        FAIL() << "the held request was never answered";
    }

    std::string tokenFolder() const { return appDir_ + TokenStorage::PREFERENCES_FOLDER; }
    std::string journalPath() const { return tokenFolder() + CreationJournal::FILE_NAME; }

    Json journal() const { return Json::parse(zeltest::readFile(journalPath()), nullptr, false); }

    std::string appDir_;
};

TEST_F(CreationJournalTest, ThreeLostAnswersThenTheSameMessageGiveOneTransaction) {
    loseAnswers(3);
    const Answer lost = create(sale(990));
    ASSERT_EQ(EC_EXCEPTION, lost.code) << lost.message;
    ASSERT_EQ(1u, journal()["entries"].size());

    const Answer again = create(sale(990));
    ASSERT_EQ(EC_NO_ERROR, again.code) << again.message;
    const Json stored = transactions();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(stored[0]["id"], Json::parse(again.message)["id"]);
    const std::vector<std::string> keys = sentKeys();
    ASSERT_EQ(4u, keys.size());
    for (const std::string& key : keys) EXPECT_EQ(keys[0], key);
    EXPECT_TRUE(journal()["entries"].empty()) << "the answer settled the entry";
}

// The lost creation comes first, on fresh connections: libcurl's own resend
// on a dead kept connection would use up a lost answer unseen.
TEST_F(CreationJournalTest, SettledOrDifferentMessagesGetFreshKeys) {
    loseAnswers(3);
    ASSERT_EQ(EC_EXCEPTION, create(sale(300)).code);
    ASSERT_EQ(EC_NO_ERROR, create(sale(100)).code) << "an open entry does not hold back other messages";
    ASSERT_EQ(EC_NO_ERROR, create(sale(100)).code);
    ASSERT_EQ(EC_NO_ERROR, create(sale(200)).code);

    const std::vector<std::string> keys = sentKeys();
    ASSERT_EQ(6u, keys.size());
    const std::vector<std::string> distinct = {keys[0], keys[3], keys[4], keys[5]};
    for (size_t i = 0; i < distinct.size(); ++i) {
        for (size_t j = i + 1; j < distinct.size(); ++j) EXPECT_NE(distinct[i], distinct[j]) << i << " " << j;
    }
    EXPECT_EQ(4u, transactions().size()) << "two identical sales are two transactions";
    const Json entries = journal()["entries"];
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(keys[0], entries[0]["key"]);
    EXPECT_EQ(MERCHANT, entries[0]["merchant"]);
}

// Answers that settle the outcome close the entry; answers that may come
// from a service that recorded the creation, or from one that never saw
// it, keep it open, and the next call sends the same key.
TEST_F(CreationJournalTest, OnlySettlingAnswersCloseTheEntry) {
    const struct {
        int status;
        bool settles;
    } cases[] = {{400, true}, {422, true}, {500, true}, {408, false}, {409, false}, {425, false}, {501, false}};
    int amount = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sim().clearRequests();
        const std::string message = sale(++amount);
        sim().script({{"host", "api"},
                      {"method", "POST"},
                      {"path", CREATIONS},
                      {"status", c.status},
                      {"body", {{"title", "scripted"}}}});
        ASSERT_EQ(EC_EXCEPTION, create(message).code);
        ASSERT_EQ(EC_NO_ERROR, create(message).code);
        const std::vector<std::string> keys = sentKeys();
        ASSERT_EQ(2u, keys.size());
        EXPECT_EQ(c.settles, keys[0] != keys[1]);
    }
    for (int status : {408, 429, 502, 503, 504}) EXPECT_FALSE(CreationJournal::settles(status)) << status;
    for (int status : {200, 201, 299, 401, 404, 500}) EXPECT_TRUE(CreationJournal::settles(status)) << status;
}

TEST_F(CreationJournalTest, NoFileOfTheApplicationHoldsPartOfTheMessage) {
    loseAnswers(3);
    ASSERT_EQ(EC_EXCEPTION, create(sale(4242)).code);
    ASSERT_EQ(1u, journal()["entries"].size());

    // Nor the plain digest of what was sent, which guessed card numbers would find.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const std::string plain = MERCHANT + "\n" + sale(4242);
    SHA256(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), digest);
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);

    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(appDir_)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string text = zeltest::readFile(entry.path());
        for (const std::string& part : {std::string(CARD_NUMBER), std::string("411111"), std::string(REFERENCE),
                                        std::string("4242"), std::string("SALE"), std::string(hex)}) {
            EXPECT_EQ(std::string::npos, text.find(part)) << entry.path() << " holds " << part;
        }
        if (entry.path().filename() == "p720_creations.json" || entry.path().filename() == "p720_creations.key") {
            EXPECT_EQ(0600, zeltest::fileMode(entry.path())) << entry.path();
        }
    }
    EXPECT_GE(files, 3);
}

TEST_F(CreationJournalTest, AJournalThatCannotBeWrittenNeverStopsACreation) {
    ASSERT_EQ(EC_NO_ERROR, create(sale(1)).code);  // the token is stored
    const int before = static_cast<int>(sentKeys().size());

    // A read-only token folder (file modes bind the child even as root).
    const zeltest::LogCapture log(3);
    ASSERT_EQ(0, ::chmod(tokenFolder().c_str(), 0500));
    const int status = zeltest::runBoundByFileModes([&] { ::_exit(create(sale(2)).code == EC_NO_ERROR ? 0 : 1); });
    ::chmod(tokenFolder().c_str(), 0700);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(log.contains(3, "Creation journal unusable")) << zeltest::readFile(journalPath());

    // A journal that is not a file at all.
    std::filesystem::remove(journalPath());
    std::filesystem::create_directory(journalPath());
    log.clear();
    ASSERT_EQ(EC_NO_ERROR, create(sale(3)).code);
    EXPECT_TRUE(log.contains(3, "Creation journal unusable"));

    const std::vector<std::string> keys = sentKeys();
    ASSERT_EQ(before + 2, static_cast<int>(keys.size()));
    EXPECT_NE(keys[keys.size() - 1], keys[keys.size() - 2]);
    EXPECT_EQ(3u, transactions().size());
}

// Entries left open expire a day after their creation was first sent.
TEST_F(CreationJournalTest, OpenEntriesExpireAfterADay) {
    loseAnswers(3);
    ASSERT_EQ(EC_EXCEPTION, create(sale(55)).code);
    Json stale = journal();
    ASSERT_EQ(1u, stale["entries"].size());
    stale["entries"][0]["firstSent"] =
        stale["entries"][0]["firstSent"].get<long long>() - CreationJournal::RETENTION_MS;
    zeltest::writeFile(journalPath(), stale.dump());

    ASSERT_EQ(EC_NO_ERROR, create(sale(55)).code);
    const std::vector<std::string> keys = sentKeys();
    EXPECT_NE(keys.front(), keys.back());
    EXPECT_EQ(2u, transactions().size());
}

// The process is killed while the service handles its creation; the
// restarted application asks again: while the first request is still being
// handled the service answers 409 and the entry stays open; once it is
// done, the repeat gets the first transaction.
TEST_F(CreationJournalTest, AKilledProcessesCreationIsRecordedOnce) {
    ASSERT_EQ(EC_NO_ERROR, create(sale(7)).code);  // the token is stored; the child need not register
    const Json held = sim().script(
        {{"host", "api"}, {"method", "POST"}, {"path", CREATIONS}, {"fault", "hold"}, {"passThrough", true}});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        create(sale(8));
        ::_exit(0);
    }
    const bool wasHeld = sim().waitHeld(1, 30000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(wasHeld);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Answer racing = create(sale(8));
    EXPECT_EQ(EC_EXCEPTION, racing.code);
    EXPECT_NE(std::string::npos, racing.message.find("409")) << racing.message;
    sim().release(held["id"].get<uint64_t>());
    waitUntilAnswered(held["id"].get<uint64_t>());

    const Answer again = create(sale(8));
    ASSERT_EQ(EC_NO_ERROR, again.code) << again.message;
    EXPECT_EQ(2u, transactions().size());
    const std::vector<std::string> keys = sentKeys();
    ASSERT_EQ(4u, keys.size());
    EXPECT_EQ(keys[1], keys[2]);
    EXPECT_EQ(keys[1], keys[3]);
}

}  // namespace
