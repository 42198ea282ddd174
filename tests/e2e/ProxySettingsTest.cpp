// The four proxy functions, called through the shared library's C interface.
#include "proxy_settings.h"

#include "LogCapture.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using zeltest::ScratchDir;

namespace {

// The name starts with a slash so it can be appended straight to an application directory path to
// give the parameters file the functions read and write.
const std::string FILE_NAME = "/P720Parameters.json";

// Both init and get refuse a record that already holds a host, so each record starts from this
// empty one: no host, zero length and port, and DIRECT.
ProxySettings zeroed() { return ProxySettings{nullptr, 0, 0, DIRECT}; }

// Comparisons against this text are byte-exact, so they pin down both the key order and the
// compact formatting the writer produces.
std::string parametersOf(const ScratchDir& dir) { return zeltest::readFile(dir.path() + FILE_NAME); }

}  // namespace

TEST(ProxySettings, InitCopiesAtMostHostLengthCharacters) {
    // There is no terminating zero, so the copy must take only the first five characters and never
    // read on to 'X', 'Y', 'Z'.
    const char unterminated[] = {'p', 'r', 'o', 'x', 'y', 'X', 'Y', 'Z'};
    const struct {
        const char* host;
        size_t length;
        const char* expectedHost;  // nullptr: none
        size_t expectedLength;
    } cases[] = {
        {"proxy", 5, "proxy", 5},
        {unterminated, 5, "proxy", 5},  // no terminating zero needed within the length
        {"proxy.example.com", 5, "proxy", 5},
        {"ab", 5, "ab", 5},  // stops at the zero; the length is the caller's
        {nullptr, 5, nullptr, 0},
        {"proxy", 0, nullptr, 0},
        {"", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        ProxySettings settings = zeroed();
        // Port and type are stored in every case, including those where no host is copied.
        initProxySettings(&settings, c.host, c.length, 3128, SOCKS);
        EXPECT_EQ(3128, settings.port);
        EXPECT_EQ(SOCKS, settings.type);
        EXPECT_EQ(c.expectedLength, settings.hostLength);
        if (c.expectedHost == nullptr) {
            EXPECT_EQ(nullptr, settings.host);
        } else {
            ASSERT_NE(nullptr, settings.host);
            EXPECT_STREQ(c.expectedHost, settings.host);
            EXPECT_NE(c.host, settings.host);  // a copy of its own
        }
        // This also runs for records without a host, and the later test shows that a null host is
        // accepted.
        freeProxySettings(&settings);
    }
}

// Numbers 3 and 6 are the log levels of the error and the info line. The info line shows host,
// port and the numeric type, where HTTP is 1.
TEST(ProxySettings, InitRefusesARecordThatHoldsAHost) {
    zeltest::LogCapture log;
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "proxy", 5, 8080, HTTP);
    char* first = settings.host;
    // The refusal is logged, and host, length, port and type all stay as the first call set them.
    initProxySettings(&settings, "other", 5, 1, SOCKS);
    EXPECT_TRUE(log.contains(3, "can not initialize proxySettings with already allocated host"));
    EXPECT_TRUE(log.contains(6, "initProxySettings proxy - 8080 - 1"));
    EXPECT_EQ(first, settings.host);
    EXPECT_STREQ("proxy", settings.host);
    EXPECT_EQ(5u, settings.hostLength);
    EXPECT_EQ(8080, settings.port);
    EXPECT_EQ(HTTP, settings.type);

    initProxySettings(nullptr, "proxy", 5, 1, HTTP);  // nothing to fill
    // Release clears only host and hostLength. Port and type survive.
    freeProxySettings(&settings);
    EXPECT_EQ(nullptr, settings.host);
    EXPECT_EQ(0u, settings.hostLength);
    EXPECT_EQ(8080, settings.port);
    EXPECT_EQ(HTTP, settings.type);
    freeProxySettings(&settings);  // a second release is harmless
    freeProxySettings(nullptr);
    EXPECT_TRUE(log.contains(6, "freeProxySettings"));
}

TEST(ProxySettings, SetStoresTheRecordAndTakesOverItsHost) {
    ScratchDir dir;
    zeltest::LogCapture log;
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "proxy.local", 11, 3128, HTTP);
    // set takes over the host: afterwards the record has no host and this test never frees it.
    // When the file is missing, the written document also gains zelEnvironment "int".
    setProxySettings(dir.path().c_str(), &settings);
    EXPECT_TRUE(log.contains(6, "setProxySettings " + dir.path()));
    EXPECT_EQ(nullptr, settings.host);
    EXPECT_EQ(0u, settings.hostLength);
    EXPECT_EQ(3128, settings.port);
    EXPECT_EQ(HTTP, settings.type);
    EXPECT_EQ(R"({"zelEnvironment":"int","proxySettings":{"host":"proxy.local","port":3128,"type":1}})",
              parametersOf(dir));

    ProxySettings back = zeroed();
    // get allocates a fresh host copy, so freeProxySettings must follow.
    getProxySettings(dir.path().c_str(), &back);
    EXPECT_TRUE(log.contains(6, "getProxySettings " + dir.path()));
    ASSERT_NE(nullptr, back.host);
    EXPECT_STREQ("proxy.local", back.host);
    EXPECT_EQ(11u, back.hostLength);
    EXPECT_EQ(3128, back.port);
    EXPECT_EQ(HTTP, back.type);
    freeProxySettings(&back);
}

// Unknown keys are preserved in their original order, even ones inside proxySettings such as
// "note". Only host, port and type are replaced in place.
TEST(ProxySettings, SetKeepsEveryOtherKeyOfTheFile) {
    ScratchDir dir;
    zeltest::writeFile(dir.path() + FILE_NAME,
                       R"({"connectTo":["api.dev.x:443:127.0.0.1:8443"],"zelEnvironment":"dev",)"
                       R"("vendor":{"list":[1,"two",{"three":3}],"flag":false},)"
                       R"("proxySettings":{"note":"kept","host":"old","port":1,"type":1}})");
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "new", 3, 1080, SOCKS);
    setProxySettings(dir.path().c_str(), &settings);
    EXPECT_EQ(R"({"connectTo":["api.dev.x:443:127.0.0.1:8443"],"zelEnvironment":"dev",)"
              R"("vendor":{"list":[1,"two",{"three":3}],"flag":false},)"
              R"("proxySettings":{"note":"kept","host":"new","port":1080,"type":2}})",
              parametersOf(dir));
}

// An empty stored host is read as no host, while port and type are still read.
TEST(ProxySettings, StoredEmptyHostReadsBackAsNone) {
    ScratchDir dir;
    zeltest::writeFile(dir.path() + FILE_NAME, R"({"proxySettings":{"host":"","port":8080,"type":1}})");
    ProxySettings back = zeroed();
    getProxySettings(dir.path().c_str(), &back);
    EXPECT_EQ(nullptr, back.host);
    EXPECT_EQ(0u, back.hostLength);
    EXPECT_EQ(8080, back.port);
    EXPECT_EQ(HTTP, back.type);

    ProxySettings none = zeroed();
    initProxySettings(&none, nullptr, 0, 0, DIRECT);
    setProxySettings(dir.path().c_str(), &none);
    // No host is written as "". The existing proxySettings key stays first and the missing
    // zelEnvironment is appended after it.
    EXPECT_EQ(R"({"proxySettings":{"host":"","port":0,"type":0},"zelEnvironment":"int"})", parametersOf(dir));
}

TEST(ProxySettings, GetYieldsDefaultsForMissingEmptyOrUnreadableFiles) {
    // The inputs are no file, an empty file, an empty object, truncated JSON, an array and a bare
    // number. Every one of them must give the defaults.
    for (const char* content : {static_cast<const char*>(nullptr), "", "{}", "{\"proxySettings\":", "[]", "42"}) {
        ScratchDir dir;
        if (content != nullptr) zeltest::writeFile(dir.path() + FILE_NAME, content);
        ProxySettings back = zeroed();
        // These presets show that get overwrites port and type with defaults instead of leaving
        // them as they were.
        back.port = 99;
        back.type = SOCKS;
        getProxySettings(dir.path().c_str(), &back);
        EXPECT_EQ(nullptr, back.host) << (content ? content : "(no file)");
        EXPECT_EQ(0u, back.hostLength);
        EXPECT_EQ(0, back.port);
        EXPECT_EQ(DIRECT, back.type);
    }
}

TEST(ProxySettings, UnreadableFileIsReplacedWholeByTheNextWrite) {
    ScratchDir dir;
    // The file is truncated JSON, so it cannot be merged: its "dev" environment is lost and a
    // fresh document with "int" is written.
    zeltest::writeFile(dir.path() + FILE_NAME, "{\"zelEnvironment\":\"dev\", \"proxySettings\": {\"host\": \"h\"");
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "p", 1, 3128, HTTP);
    setProxySettings(dir.path().c_str(), &settings);
    EXPECT_EQ(R"({"zelEnvironment":"int","proxySettings":{"host":"p","port":3128,"type":1}})", parametersOf(dir));
}

TEST(ProxySettings, GetIntoARecordThatHoldsAHostChangesNothing) {
    ScratchDir dir;
    zeltest::writeFile(dir.path() + FILE_NAME, R"({"proxySettings":{"host":"stored","port":1,"type":1}})");
    zeltest::LogCapture log;
    ProxySettings mine = zeroed();
    initProxySettings(&mine, "mine", 4, 2, SOCKS);
    getProxySettings(dir.path().c_str(), &mine);
    // get uses the same refusal message as init and leaves the caller's host, port and type as
    // they were.
    EXPECT_TRUE(log.contains(3, "can not initialize proxySettings with already allocated host"));
    EXPECT_STREQ("mine", mine.host);
    EXPECT_EQ(2, mine.port);
    EXPECT_EQ(SOCKS, mine.type);
    freeProxySettings(&mine);
}

TEST(ProxySettings, NullRecordIsLoggedAndIgnored) {
    ScratchDir dir;
    const std::string earlier = R"({"zelEnvironment":"dev"})";
    zeltest::writeFile(dir.path() + FILE_NAME, earlier);
    zeltest::LogCapture log;
    setProxySettings(dir.path().c_str(), nullptr);
    // Each function logs an error at level 3 naming itself, and the file stays untouched.
    EXPECT_TRUE(log.contains(3, "setProxySettings"));
    log.clear();
    getProxySettings(dir.path().c_str(), nullptr);
    EXPECT_TRUE(log.contains(3, "getProxySettings"));
    EXPECT_EQ(earlier, parametersOf(dir));

    const std::string fresh = dir.path() + "/fresh";
    setProxySettings(fresh.c_str(), nullptr);
    getProxySettings(fresh.c_str(), nullptr);
    // -1 means the path does not exist: with a null record, set does not even create the
    // directory.
    EXPECT_EQ(-1, zeltest::fileMode(fresh));  // nothing created either
}

TEST(ProxySettings, FailedWriteLeavesTheEarlierFileByteForByte) {
    ScratchDir dir;
    const std::string earlier =
        "{\n  \"zelEnvironment\": \"dev\",\n  \"proxySettings\": {\"host\": \"old\", \"port\": 1, \"type\": 1},\n"
        "  \"other\": [1, 2, 3]\n}\n";
    zeltest::writeFile(dir.path() + FILE_NAME, earlier);
    // With 20000 characters the new document cannot fit under the 4096-byte limit the child runs
    // with.
    const std::string longHost(20000, 'h');

    // Files may not grow past 4 KiB in the child: the new document does not fit.
    const int status = zeltest::runWithFileSizeLimit(4096, [&] {
        ProxySettings settings = ProxySettings{nullptr, 0, 0, DIRECT};
        initProxySettings(&settings, longHost.c_str(), longHost.size(), 3128, HTTP);
        setProxySettings(dir.path().c_str(), &settings);
        ::_exit(settings.host == nullptr ? 0 : 1);
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(earlier, parametersOf(dir));
    // No temporary or partial file is left beside the parameters file.
    EXPECT_EQ(std::vector<std::string>{"P720Parameters.json"}, zeltest::listDir(dir.path()));

    ProxySettings back = zeroed();
    // The earlier document still parses and keeps its old host.
    getProxySettings(dir.path().c_str(), &back);
    EXPECT_STREQ("old", back.host);
    freeProxySettings(&back);
}

TEST(ProxySettings, CreatedDirectoryAndFileAreOwnerOnly) {
    ScratchDir dir;
    // A zero umask means the modes checked are exactly those the code requests.
    zeltest::ScopedUmask noMask(0);
    const std::string app = dir / "app";
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "p", 1, 1, HTTP);
    setProxySettings(app.c_str(), &settings);
    EXPECT_EQ(0700, zeltest::fileMode(app));
    EXPECT_EQ(0600, zeltest::fileMode(app + FILE_NAME));

    const std::string readOnly = dir / "read";
    ProxySettings back = zeroed();
    // get also creates a missing directory and file, with the same owner-only modes.
    getProxySettings(readOnly.c_str(), &back);
    EXPECT_EQ(0700, zeltest::fileMode(readOnly));
    EXPECT_EQ(0600, zeltest::fileMode(readOnly + FILE_NAME));
}

TEST(ProxySettings, ExistingModesAreKept) {
    ScratchDir dir;
    const std::string app = dir / "app";
    ASSERT_EQ(0, ::mkdir(app.c_str(), 0700));
    // A chmod after mkdir sets 0750 regardless of the umask.
    ASSERT_EQ(0, ::chmod(app.c_str(), 0750));
    zeltest::writeFile(app + FILE_NAME, "{}");
    ASSERT_EQ(0, ::chmod((app + FILE_NAME).c_str(), 0640));
    ProxySettings settings = zeroed();
    initProxySettings(&settings, "p", 1, 1, HTTP);
    setProxySettings(app.c_str(), &settings);
    EXPECT_EQ(0750, zeltest::fileMode(app));
    EXPECT_EQ(0640, zeltest::fileMode(app + FILE_NAME));
    // The existing modes 0750 and 0640 are kept as they were, not tightened, yet the content is
    // still rewritten.
    EXPECT_NE("{}", zeltest::readFile(app + FILE_NAME));
}
