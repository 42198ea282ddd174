/*
 * Tests the store that keeps one token record per merchant as members of a single JSON object in a
 * file that it places in a folder under the application directory. SetUp gives every test a fresh
 * temporary root holding an existing application directory, leaving the folder and file for the
 * storage to create, and points the library log at a file there through environment variables so
 * the tests can search its text. TearDown clears the variables and removes the root. The tests
 * check file modes, content, per-merchant updates, damaged files, failed saves, a missing
 * directory and that token values stay out of the log.
 */
#include "tarvex/zelconnector/TokenStorage.h"

#include "tarvex/zelconnector/models/TokenData.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using tarvex::zelconnector::TokenStorage;
using tarvex::zelconnector::models::TokenData;

namespace {

// Merchant ids in UUID form; each becomes a top-level key of the JSON file, so the expected texts
// below are built around them.
const std::string MERCHANT_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string MERCHANT_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Reads the whole file byte for byte; a missing file yields an empty string, because the failed
// stream gives an empty iterator range.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates, so the text replaces any content, and creates the file when it is absent.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Keeps all permission bits, setuid, setgid and sticky included, so a comparison with 0700 or 0600
// is exact; a failed stat gives a value that matches no expected mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
    return st.st_mode & 07777;
}

// A fresh application directory per test, and the log of the test captured
// at every level.
class TokenStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zel-tokens-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer; a fatal
        // assertion here stops the test before it runs.
        ASSERT_NE(nullptr, ::mkdtemp(&tmpl[0]));
        root_ = tmpl;
        app_ = root_ + "/app";
        // Only the application directory exists beforehand; folder_ and file_ name where the
        // storage is expected to create its folder and file.
        ASSERT_EQ(0, ::mkdir(app_.c_str(), 0755));
        folder_ = app_ + "/ZEL_TMP";
        file_ = folder_ + "/p720_services.json";
        log_ = root_ + "/log.txt";
        ::setenv("ZEL_LOG_FILE", log_.c_str(), 1);
        ::setenv("ZEL_LOG_LEVEL", "6", 1);
    }
    void TearDown() override {
        ::unsetenv("ZEL_LOG_FILE");
        ::unsetenv("ZEL_LOG_LEVEL");
        // Also removes whatever a failing test left behind, the log file included.
        std::filesystem::remove_all(root_);
    }
    // Rereads the file on each call, so it returns whatever has been logged up to that point.
    std::string log() const { return readFile(log_); }

    std::string root_, app_, folder_, file_, log_;
};

}  // namespace

TEST_F(TokenStorageTest, CreatesAPrivateFolderAndAnEmptyFileWhateverTheUmask) {
    // A mask of 0777 would leave no permission at all if the storage relied on the modes it passes
    // to mkdir and open, so every mask must still give 0700 and 0600.
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0777)}) {
        SCOPED_TRACE(mask);
        // Removing the folder each round makes every constructor create it again under the new
        // mask.
        std::filesystem::remove_all(folder_);
        const mode_t saved = ::umask(mask);
        bool exists = false;
        {
            // The inner scope destroys the storage before the checks, so anything it does on
            // destruction has already happened.
            TokenStorage storage(app_);
            exists = storage.exist();
        }
        // The process-wide mask is never changed, not even for a moment.
        EXPECT_EQ(mask, ::umask(saved));
        EXPECT_TRUE(exists);
        EXPECT_EQ(0700u, modeOf(folder_));
        EXPECT_EQ(0600u, modeOf(file_));
        EXPECT_EQ("", readFile(file_));
    }
}

TEST_F(TokenStorageTest, ExistingFolderAndFileKeepTheirModesAndContent) {
    // The chmod follows the mkdir because the mode given to mkdir is filtered by the umask.
    ASSERT_EQ(0, ::mkdir(folder_.c_str(), 0750));
    ASSERT_EQ(0, ::chmod(folder_.c_str(), 0750));
    writeFile(file_, R"({"other":1})");
    ASSERT_EQ(0, ::chmod(file_.c_str(), 0640));

    TokenStorage storage(app_);
    EXPECT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
    EXPECT_EQ(0750u, modeOf(folder_));
    EXPECT_EQ(0640u, modeOf(file_));
    // The new merchant entry is appended after the foreign member "other", and its members follow
    // the order accessToken, expiryTimeMillis, refreshToken, clientId.
    EXPECT_EQ(R"({"other":1,")" + MERCHANT_A +
                  R"(":{"accessToken":"a","expiryTimeMillis":1,"refreshToken":"r","clientId":"c"}})",
              readFile(file_));
    EXPECT_NE(std::string::npos, log().find("TokenStorage mkdir " + folder_ + " already exists"));
}

TEST_F(TokenStorageTest, EachMerchantHasItsOwnEntryAndOthersSurvive) {
    TokenStorage storage(app_);
    storage.storeToken(MERCHANT_A, TokenData("a1", 100, "r1", "c1"));
    storage.storeToken(MERCHANT_B, TokenData("b1", 200, "s1", "d1"));
    // The second store for MERCHANT_A replaces its entry in place, so A stays the first key and
    // B's entry is untouched.
    storage.storeToken(MERCHANT_A, TokenData("a2", 300, "r1", "c1"));
    EXPECT_EQ("{\"" + MERCHANT_A +
                  R"(":{"accessToken":"a2","expiryTimeMillis":300,"refreshToken":"r1","clientId":"c1"},")" +
                  MERCHANT_B + R"(":{"accessToken":"b1","expiryTimeMillis":200,"refreshToken":"s1","clientId":"d1"}})",
              readFile(file_));

    // A separate TokenStorage reads the file itself, so these checks show the data reached the
    // file and not only the first instance.
    TokenData a = TokenStorage(app_).getToken(MERCHANT_A);
    EXPECT_TRUE(a.accessTokenIsSet && a.expiryTimeMillisIsSet && a.refreshTokenIsSet && a.clientIdIsSet);
    EXPECT_EQ("a2", a.accessToken);
    EXPECT_EQ(300, a.expiryTimeMillis);
    EXPECT_EQ("r1", a.refreshToken);
    EXPECT_EQ("c1", a.clientId);
    EXPECT_EQ("b1", storage.getToken(MERCHANT_B).accessToken);
    EXPECT_NE(std::string::npos, log().find("getToken: " + MERCHANT_A + " exist"));
}

TEST_F(TokenStorageTest, UnknownMerchantReadsAsAnEmptyExpiredRecord) {
    TokenStorage storage(app_);
    storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c"));
    TokenData none = storage.getToken(MERCHANT_B);
    // An unknown merchant yields a default record: no flags set, expiry 0, and isExpired reports
    // it as expired.
    EXPECT_FALSE(none.accessTokenIsSet || none.expiryTimeMillisIsSet || none.refreshTokenIsSet || none.clientIdIsSet);
    EXPECT_EQ(0, none.expiryTimeMillis);
    EXPECT_TRUE(none.isExpired());
    EXPECT_NE(std::string::npos, log().find("getToken: " + MERCHANT_B + " does not exist"));
}

TEST_F(TokenStorageTest, OnlyFlaggedMembersAreWritten) {
    TokenStorage storage(app_);
    TokenData partial;
    partial.accessToken = "only";
    partial.accessTokenIsSet = true;
    // refreshToken gets a value but not its flag, so the expected file holds only accessToken.
    partial.refreshToken = "not written";
    storage.storeToken(MERCHANT_A, partial);
    EXPECT_EQ("{\"" + MERCHANT_A + R"(":{"accessToken":"only"}})", readFile(file_));
}

TEST_F(TokenStorageTest, UnusableFileReadsEmptyAndIsReplacedOnStore) {
    struct Case {
        const char* name;
        const char* content;
    };
    // Four unusable contents: broken JSON, an array root, a string root, and an object whose
    // MERCHANT_A entry is a string beside another member "k".
    for (Case c : {Case{"not JSON", "{\"x\":"}, Case{"array root", "[1,2]"}, Case{"text root", "\"t\""},
                   Case{"entry not an object", "{\"0f8fad5b-d9cb-469f-a165-70867728950e\":\"junk\",\"k\":2}"}}) {
        SCOPED_TRACE(c.name);
        TokenStorage storage(app_);
        // The file is rewritten after the constructor, so these reads and stores meet the damaged
        // content and not what the constructor created.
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

    // Let no file grow past the current one: the rewrite with a second
    // merchant then fails in the middle of writing, as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit small = saved;
    // The limit is 8 bytes above the current file, and adding a second merchant's entry needs more
    // than that, so the rewrite fails partway through.
    small.rlim_cur = before.size() + 8;
    // The default action of SIGXFSZ ends the process; ignored, an oversized write returns an error
    // instead.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    const bool stored = storage.storeToken(MERCHANT_B, TokenData("b-long-access-token", 2, "s", "d"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(stored);  // the save failure is only logged
    // The file is unchanged byte for byte, so a failed rewrite never leaves a partial file in
    // place of the old one.
    EXPECT_EQ(before, readFile(file_));
    EXPECT_EQ("a", storage.getToken(MERCHANT_A).accessToken);
    // Nothing is left behind beside the token file.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()));
}

TEST_F(TokenStorageTest, MissingApplicationDirectoryIsLoggedOnly) {
    const std::string missing = root_ + "/no/such/app";
    TokenStorage storage(missing);
    EXPECT_FALSE(storage.exist());
    EXPECT_FALSE(storage.getToken(MERCHANT_A).accessTokenIsSet);
    // Storing into a directory that does not exist still returns true and creates none of the
    // missing directories; only the log records the failures.
    EXPECT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
    EXPECT_FALSE(std::filesystem::exists(missing));
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("3 TokenStorage.cpp:"));
    // The message carries mkdir's return value -1; the open failure that follows carries the
    // errno.
    EXPECT_NE(std::string::npos, text.find("TokenStorage mkdir " + missing + "/ZEL_TMP failed: -1"));
    EXPECT_NE(std::string::npos,
              text.find("TokenStorage can't open " + missing + "/ZEL_TMP/p720_services.json - errno 2"));
}

TEST_F(TokenStorageTest, TokensNeverReachTheLog) {
    const std::string access = "eyJhbGciOiJSUzI1NiJ9.c2VjcmV0LWFjY2Vzcw.c2lnbmF0dXJl";
    const std::string refresh = "refresh-3f1d2c9a8b7e";
    TokenStorage storage(app_);
    // The expiry is set 3600 ahead through expiryTimeMs, and the record read back must not be
    // expired.
    TokenData token(access, TokenData::expiryTimeMs(3600), refresh, "client-1");
    storage.storeToken(MERCHANT_A, token);
    TokenData back = storage.getToken(MERCHANT_A);
    EXPECT_FALSE(back.isExpired());
    // Storing the record read back exercises the store path a second time, with values that came
    // from the file.
    storage.storeToken(MERCHANT_A, back);

    const std::string text = log();
    // Finding "isExpired" proves tracing was written at all, so the absence checks below are not
    // passing only because the log is empty.
    EXPECT_NE(std::string::npos, text.find("isExpired"));  // tracing was on
    EXPECT_EQ(std::string::npos, text.find(access));
    // Searching for the token's middle segment as well catches a token that was logged only in
    // part.
    EXPECT_EQ(std::string::npos, text.find("c2VjcmV0LWFjY2Vzcw"));
    EXPECT_EQ(std::string::npos, text.find(refresh));
}
