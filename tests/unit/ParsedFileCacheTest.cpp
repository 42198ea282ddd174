// The library's per-call file reads: every change of a file is seen at the
// next read, while unchanged text is not parsed again.
#include "LogCapture.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Configuration.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/files/FileStamp.h"
#include "tarvex/zelconnector/files/FileText.h"
#include "tarvex/zelconnector/files/ParsedFileCache.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tarvex::tools::JsonFile;
using tarvex::zelconnector::FileStamp;
using tarvex::zelconnector::FileText;
using tarvex::zelconnector::P720Configuration;
using tarvex::zelconnector::ParsedFileCache;
using tarvex::zelconnector::TokenStorage;
using zeltest::ScratchDir;

namespace {

struct Parsed {
    bool loaded = false;
    std::string value;
};

}  // namespace

TEST(ParsedFileCache, ParsesOnlyWhenTheTextChanged) {
    ScratchDir dir;
    const std::string file = dir.path() + "/doc.json";
    ParsedFileCache<Parsed> cache(file);
    int parses = 0;
    auto load = [&] {
        return cache.load([&](JsonFile* document) {
            ++parses;
            Parsed parsed;
            parsed.loaded = document != nullptr;
            if (document != nullptr) parsed.value = document->getString("v");
            return parsed;
        });
    };
    const struct {
        const char* text;  // nullptr: no file
        bool loaded;
        const char* value;
        int parses;  // after this step
    } steps[] = {
        {R"({"v":"a"})", true, "a", 1},
        {R"({"v":"a"})", true, "a", 1},  // same text: kept
        {R"({"v":"b"})", true, "b", 2},  // same size, other text
        {"not json", false, "", 3},
        {"not json", false, "", 3},
        {"", true, "", 4},  // empty file: loaded as an empty document, not kept
        {"", true, "", 5},
        {nullptr, false, "", 6},  // missing: not kept
        {R"({"v":"b"})", true, "b", 7},
    };
    for (const auto& step : steps) {
        if (step.text == nullptr) {
            std::remove(file.c_str());
        } else {
            zeltest::writeFile(file, step.text);
        }
        auto parsed = load();
        EXPECT_EQ(step.loaded, parsed->loaded) << (step.text ? step.text : "(missing)");
        EXPECT_EQ(step.value, parsed->value) << (step.text ? step.text : "(missing)");
        EXPECT_EQ(step.parses, parses) << (step.text ? step.text : "(missing)");
    }
}

TEST(FileText, ReadsWholeFilesUpToTheLimit) {
    ScratchDir dir;
    const std::string file = dir.path() + "/f";
    std::string text;
    EXPECT_FALSE(FileText::read(file, text));
    const std::string big(70000, 'x');  // more than one read's worth beyond the size hint
    zeltest::writeFile(file, big);
    ASSERT_TRUE(FileText::read(file, text));
    EXPECT_EQ(big, text);
    EXPECT_TRUE(FileText::read(file, text, big.size()));
    EXPECT_FALSE(FileText::read(file, text, big.size() - 1));
    EXPECT_EQ("", text);
    zeltest::writeFile(file, "");
    ASSERT_TRUE(FileText::read(file, text));
    EXPECT_EQ("", text);
}

// The parameters and token files are read on every call: an edit made by
// another process, even one that keeps the size, is seen by the next call.
TEST(ParsedFileCache, EditsOfTheParametersAndTokenFilesAreSeenAtOnce) {
    ScratchDir dir;
    P720Configuration configuration(dir.path());
    const std::string parameters = dir.path() + P720Configuration::CONFIGURATION_FILE_NAME;
    for (const char* host : {"proxy-a", "proxy-b"}) {
        zeltest::writeFile(parameters, std::string(R"({"proxySettings":{"host":")") + host +
                                           R"(","port":8080,"type":1},"connectTo":[")" + host +
                                           R"(:443:127.0.0.1:1"]})");
        ProxySettings settings = configuration.getProxySettings();
        ASSERT_NE(nullptr, settings.host);
        EXPECT_STREQ(host, settings.host);
        freeProxySettings(&settings);
        ASSERT_EQ(1u, configuration.getConnectTo().size());
        EXPECT_EQ(std::string(host) + ":443:127.0.0.1:1", configuration.getConnectTo()[0]);
    }

    TokenStorage storage(dir.path());
    TokenStorage copy = storage;  // copies share what was parsed
    const std::string tokens = dir.path() + TokenStorage::PREFERENCES_FOLDER + TokenStorage::PREFERENCES_FILE_NAME;
    for (const char* access : {"token-1", "token-2"}) {
        zeltest::writeFile(tokens, std::string(R"({"m":{"accessToken":")") + access + R"(","expiryTimeMillis":5}})");
        EXPECT_EQ(access, storage.getToken("m").accessToken);
        EXPECT_EQ(access, copy.getToken("m").accessToken);
        EXPECT_FALSE(storage.getToken("other").accessTokenIsSet);
    }
}

// A file unchanged since well before its last read is not read again; every
// later change shows at the next load all the same, whatever it keeps: the
// size, the inode, even the modification time.
TEST(ParsedFileCache, ASettledFileIsReadAgainAfterAnyChange) {
    ScratchDir dir;
    const struct {
        const char* name;
        void (*change)(const std::string& file);
    } changes[] = {
        {"written in place", [](const std::string& file) { zeltest::writeFile(file, R"({"v":"b"})"); }},
        {"written in place, old times put back",
         [](const std::string& file) {
             struct stat before {};
             ASSERT_EQ(0, ::stat(file.c_str(), &before));
             zeltest::writeFile(file, R"({"v":"b"})");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
         }},
        {"replaced",
         [](const std::string& file) {
             zeltest::writeFile(file + ".new", R"({"v":"b"})");
             ASSERT_EQ(0, std::rename((file + ".new").c_str(), file.c_str()));
         }},
    };
    std::vector<std::unique_ptr<ParsedFileCache<Parsed>>> caches;
    auto load = [](ParsedFileCache<Parsed>& cache) {
        return cache
            .load([](JsonFile* document) {
                Parsed parsed;
                parsed.loaded = document != nullptr;
                if (document != nullptr) parsed.value = document->getString("v");
                return parsed;
            })
            ->value;
    };
    for (const auto& change : changes) {
        caches.push_back(std::make_unique<ParsedFileCache<Parsed>>(dir.path() + "/" + change.name));
        zeltest::writeFile(caches.back()->path(), R"({"v":"a"})");
    }
    TokenStorage storage(dir.path());
    const std::string tokens = dir.path() + TokenStorage::PREFERENCES_FOLDER + TokenStorage::PREFERENCES_FILE_NAME;
    zeltest::writeFile(tokens, R"({"m":{"accessToken":"token-1","expiryTimeMillis":5}})");
    // Settled: last changed long enough before the next read.
    std::this_thread::sleep_for(std::chrono::seconds(FileStamp::SETTLE_SECONDS) + std::chrono::milliseconds(200));
    for (size_t i = 0; i < caches.size(); ++i) {
        SCOPED_TRACE(changes[i].name);
        EXPECT_EQ("a", load(*caches[i]));  // read, and its stamp kept
        EXPECT_EQ("a", load(*caches[i]));  // not read again
        changes[i].change(caches[i]->path());
        EXPECT_EQ("b", load(*caches[i]));
        EXPECT_EQ("b", load(*caches[i]));
    }

    // The token file: a settled file answers without being opened, until it changes.
    tarvex::zelconnector::models::TokenData token;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(storage.storedToken("m", token));
        EXPECT_EQ("token-1", token.accessToken);
    }
    zeltest::writeFile(tokens, R"({"m":{"accessToken":"token-2","expiryTimeMillis":5}})");
    ASSERT_TRUE(storage.storedToken("m", token));
    EXPECT_EQ("token-2", token.accessToken);
    ASSERT_TRUE(storage.storedToken("other", token));
    EXPECT_FALSE(token.accessTokenIsSet);
    ASSERT_EQ(0, std::remove(tokens.c_str()));
    EXPECT_FALSE(storage.storedToken("m", token));
    EXPECT_FALSE(token.accessTokenIsSet);
}

TEST(Logging, ArgumentsOfADisabledRecordAreNotEvaluated) {
    int evaluated = 0;
    auto argument = [&evaluated] {
        ++evaluated;
        return "text";
    };
    {
        zeltest::LogCapture log(ZEL_LOG_WARN);
        ZEL_LOG(ZEL_LOG_TRACE, "trace %s", argument());
        ZEL_LOG(ZEL_LOG_WARN, "warn %s", argument());
        EXPECT_EQ(1, evaluated);
        EXPECT_FALSE(log.contains(ZEL_LOG_TRACE, "trace text"));
        EXPECT_TRUE(log.contains(ZEL_LOG_WARN, "warn text"));
    }
    zeltest::LogCapture log(ZEL_LOG_TRACE);
    ZEL_LOG(ZEL_LOG_TRACE, "trace %s", argument());
    EXPECT_EQ(2, evaluated);
    EXPECT_TRUE(log.contains(ZEL_LOG_TRACE, "trace text"));
}
