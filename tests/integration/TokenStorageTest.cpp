#include "tarvex/zelconnector/TokenStorage.h"

#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include "LogCapture.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

using tarvex::zelconnector::TokenFileLock;
using tarvex::zelconnector::TokenStorage;
using tarvex::zelconnector::models::TokenData;
using zeltest::fileMode;
using zeltest::readFile;
using zeltest::writeFile;

namespace {

const std::string MERCHANT_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string MERCHANT_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// A fresh application directory per test, and the test's log at every level.
class TokenStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::mkdir(app_.c_str(), 0755)); }
    std::string log() const {
        std::string text;
        for (const auto& record : log_.records()) text += record + "\n";
        return text;
    }

    zeltest::ScratchDir dir_;
    zeltest::LogCapture log_{6};
    const std::string app_ = dir_ / "app";
    const std::string folder_ = app_ + "/ZEL_TMP";
    const std::string file_ = folder_ + "/p720_services.json";
};

}  // namespace

TEST_F(TokenStorageTest, CreatesAPrivateFolderAndAnEmptyFileWhateverTheUmask) {
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0777)}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(folder_);
        const mode_t saved = ::umask(mask);
        bool exists = false;
        {
            TokenStorage storage(app_);
            exists = storage.exist();
        }
        // The process-wide mask is left alone.
        EXPECT_EQ(mask, ::umask(saved));
        EXPECT_TRUE(exists);
        EXPECT_EQ(0700, fileMode(folder_));
        EXPECT_EQ(0600, fileMode(file_));
        EXPECT_EQ("", readFile(file_));
    }
}

// Existing folder and file lose every right of group and others, and keep
// their content; rights the owner took away stay away.
TEST_F(TokenStorageTest, ExistingFolderAndFileEndOwnerOnlyAndKeepTheirContent) {
    const struct {
        mode_t folder, file;
        mode_t folderAfter, fileAfter;
    } cases[] = {
        {0750, 0640, 0700, 0600}, {0720, 0666, 0700, 0600}, {0777, 0644, 0700, 0600}, {0700, 0600, 0700, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.file));
        std::filesystem::remove_all(folder_);
        ASSERT_EQ(0, ::mkdir(folder_.c_str(), c.folder));
        ASSERT_EQ(0, ::chmod(folder_.c_str(), c.folder));
        writeFile(file_, R"({"other":1})");
        ASSERT_EQ(0, ::chmod(file_.c_str(), c.file));

        TokenStorage storage(app_);
        EXPECT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
        EXPECT_EQ(c.folderAfter, fileMode(folder_));
        EXPECT_EQ(c.fileAfter, fileMode(file_));
        EXPECT_EQ(R"({"other":1,")" + MERCHANT_A +
                      R"(":{"accessToken":"a","expiryTimeMillis":1,"refreshToken":"r","clientId":"c"}})",
                  readFile(file_));
        EXPECT_TRUE(log_.contains(6, "TokenStorage mkdir " + folder_ + " already exists"));
    }
}

TEST_F(TokenStorageTest, EachMerchantHasItsOwnEntryAndOthersSurvive) {
    TokenStorage storage(app_);
    storage.storeToken(MERCHANT_A, TokenData("a1", 100, "r1", "c1"));
    storage.storeToken(MERCHANT_B, TokenData("b1", 200, "s1", "d1"));
    storage.storeToken(MERCHANT_A, TokenData("a2", 300, "r1", "c1"));
    EXPECT_EQ("{\"" + MERCHANT_A +
                  R"(":{"accessToken":"a2","expiryTimeMillis":300,"refreshToken":"r1","clientId":"c1"},")" +
                  MERCHANT_B + R"(":{"accessToken":"b1","expiryTimeMillis":200,"refreshToken":"s1","clientId":"d1"}})",
              readFile(file_));

    TokenData a = TokenStorage(app_).getToken(MERCHANT_A);
    EXPECT_TRUE(a.accessTokenIsSet && a.expiryTimeMillisIsSet && a.refreshTokenIsSet && a.clientIdIsSet);
    EXPECT_EQ("a2", a.accessToken);
    EXPECT_EQ(300, a.expiryTimeMillis);
    EXPECT_EQ("r1", a.refreshToken);
    EXPECT_EQ("c1", a.clientId);
    EXPECT_EQ("b1", storage.getToken(MERCHANT_B).accessToken);
    EXPECT_TRUE(log_.contains(6, "getToken: " + MERCHANT_A + " exist"));
}

TEST_F(TokenStorageTest, UnknownMerchantReadsAsAnEmptyExpiredRecord) {
    TokenStorage storage(app_);
    storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c"));
    TokenData none = storage.getToken(MERCHANT_B);
    EXPECT_FALSE(none.accessTokenIsSet || none.expiryTimeMillisIsSet || none.refreshTokenIsSet || none.clientIdIsSet);
    EXPECT_EQ(0, none.expiryTimeMillis);
    EXPECT_TRUE(none.isExpired());
    EXPECT_TRUE(log_.contains(6, "getToken: " + MERCHANT_B + " does not exist"));
}

TEST_F(TokenStorageTest, OnlyFlaggedMembersAreWritten) {
    TokenStorage storage(app_);
    TokenData partial;
    partial.accessToken = "only";
    partial.accessTokenIsSet = true;
    partial.refreshToken = "not written";
    storage.storeToken(MERCHANT_A, partial);
    EXPECT_EQ("{\"" + MERCHANT_A + R"(":{"accessToken":"only"}})", readFile(file_));
}

TEST_F(TokenStorageTest, UnusableFileReadsEmptyAndIsReplacedOnStore) {
    struct Case {
        const char* name;
        const char* content;
    };
    for (Case c : {Case{"not JSON", "{\"x\":"}, Case{"array root", "[1,2]"}, Case{"text root", "\"t\""},
                   Case{"entry not an object", "{\"0f8fad5b-d9cb-469f-a165-70867728950e\":\"junk\",\"k\":2}"}}) {
        SCOPED_TRACE(c.name);
        TokenStorage storage(app_);
        writeFile(file_, c.content);
        EXPECT_FALSE(storage.getToken(MERCHANT_A).accessTokenIsSet);
        EXPECT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
        TokenData back = storage.getToken(MERCHANT_A);
        EXPECT_EQ("a", back.accessToken);
        EXPECT_EQ(1, back.expiryTimeMillis);
    }
    // A damaged entry is replaced; the rest of a readable file stays.
    EXPECT_EQ(
        "{\"" + MERCHANT_A + R"(":{"accessToken":"a","expiryTimeMillis":1,"refreshToken":"r","clientId":"c"},"k":2})",
        readFile(file_));
}

TEST_F(TokenStorageTest, FailedSaveKeepsEveryStoredToken) {
    TokenStorage storage(app_);
    storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c"));
    const std::string before = readFile(file_);

    // No file may grow past the current one: the rewrite with a second
    // merchant then fails in the middle of writing, as on a full disk.
    const int status = zeltest::runWithFileSizeLimit(
        before.size() + 8, [&] { storage.storeToken(MERCHANT_B, TokenData("b-long-access-token", 2, "s", "d")); });
    ASSERT_EQ(0, status);

    EXPECT_EQ(before, readFile(file_));
    EXPECT_EQ("a", storage.getToken(MERCHANT_A).accessToken);
    // Nothing is left behind beside the token file and its (empty) lock file.
    EXPECT_EQ((std::vector<std::string>{"p720_services.json", "p720_services.json.lock"}), zeltest::listDir(folder_));
}

TEST_F(TokenStorageTest, MissingApplicationDirectoryIsLoggedOnly) {
    const std::string missing = dir_ / "no/such/app";
    TokenStorage storage(missing);
    EXPECT_FALSE(storage.exist());
    EXPECT_FALSE(storage.getToken(MERCHANT_A).accessTokenIsSet);
    EXPECT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(log_.contains(3, "TokenStorage mkdir " + missing + "/ZEL_TMP failed: -1"));
    EXPECT_TRUE(log_.contains(4, "TokenStorage can't open " + missing + "/ZEL_TMP/p720_services.json - errno 2"));
}

TEST_F(TokenStorageTest, TokensNeverReachTheLog) {
    const std::string access = "eyJhbGciOiJSUzI1NiJ9.c2VjcmV0LWFjY2Vzcw.c2lnbmF0dXJl";
    const std::string refresh = "refresh-3f1d2c9a8b7e";
    TokenStorage storage(app_);
    TokenData token(access, TokenData::expiryTimeMs(3600), refresh, "client-1");
    storage.storeToken(MERCHANT_A, token);
    TokenData back = storage.getToken(MERCHANT_A);
    EXPECT_FALSE(back.isExpired());
    storage.storeToken(MERCHANT_A, back);

    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("isExpired"));  // tracing was on
    EXPECT_EQ(std::string::npos, text.find(access));
    EXPECT_EQ(std::string::npos, text.find("c2VjcmV0LWFjY2Vzcw"));
    EXPECT_EQ(std::string::npos, text.find(refresh));
}

// A live link in place of the token file, to a file of this user that holds
// an entry: it is neither read nor written through.
TEST_F(TokenStorageTest, LiveLinkInPlaceOfTheFileIsNotFollowed) {
    ASSERT_EQ(0, ::mkdir(folder_.c_str(), 0700));
    const std::string target = dir_ / "elsewhere.json";
    const std::string planted = "{\"" + MERCHANT_A + R"(":{"accessToken":"planted","expiryTimeMillis":1}})";
    writeFile(target, planted);
    ASSERT_EQ(0, ::symlink(target.c_str(), file_.c_str()));

    TokenStorage storage(app_);
    EXPECT_FALSE(storage.getToken(MERCHANT_A).accessTokenIsSet);
    storage.storeToken(MERCHANT_B, TokenData("b", 2, "s", "d"));
    EXPECT_EQ(planted, readFile(target));
}

// Two stores at once, of two merchants: the second waits while the first
// holds the whole-file lock between its read and its write, then keeps the
// first one's entry.
TEST_F(TokenStorageTest, StoresOfTwoMerchantsAtOnceKeepBothEntries) {
    TokenStorage storage(app_);
    auto first = std::make_unique<TokenFileLock>(file_);
    ASSERT_TRUE(first->held());
    const std::string firstRead = readFile(file_);
    ASSERT_EQ("", firstRead);

    auto second = std::async(std::launch::async,
                             [&] { return TokenStorage(app_).storeToken(MERCHANT_B, TokenData("b", 2, "s", "d")); });
    EXPECT_EQ(std::future_status::timeout, second.wait_for(std::chrono::seconds(1)))
        << "the second store went ahead while the file was locked";
    writeFile(file_, "{\"" + MERCHANT_A + R"(":{"accessToken":"a"}})");
    first.reset();
    EXPECT_TRUE(second.get());

    EXPECT_EQ("a", storage.getToken(MERCHANT_A).accessToken);
    EXPECT_EQ("b", storage.getToken(MERCHANT_B).accessToken);
}

// A refresh stores its merchant's token while it holds that merchant's lock:
// the store takes the whole-file lock only, so it never waits for the refresh
// it belongs to (nor for any other merchant's).
TEST_F(TokenStorageTest, StoreDuringTheMerchantsRefreshGoesAheadAtOnce) {
    TokenStorage storage(app_);
    auto refreshA = std::make_unique<TokenFileLock>(file_, MERCHANT_A);
    auto refreshB = std::make_unique<TokenFileLock>(file_, MERCHANT_B);
    ASSERT_TRUE(refreshA->held() && refreshB->held());
    auto store =
        std::async(std::launch::async, [&] { return storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")); });
    // A store takes milliseconds; seconds leave room for a loaded machine.
    const bool quick = store.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    refreshA.reset();  // lets a store that waits for the wrong lock finish
    refreshB.reset();
    EXPECT_TRUE(store.get());
    EXPECT_TRUE(quick) << "the store waited for a merchant's lock";
    EXPECT_EQ("a", storage.getToken(MERCHANT_A).accessToken);
}
