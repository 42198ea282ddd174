// The creation journal's file: bounded, shared safely by threads, keyed by a
// secret of the device.
#include "LogCapture.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/call/CreationJournal.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::CreationJournal;
using tarvex::zelconnector::TokenFileLock;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

Json entriesOf(const zeltest::ScratchDir& dir) {
    return Json::parse(zeltest::readFile(dir / "p720_creations.json"))["entries"];
}

}  // namespace

TEST(CreationJournalFile, KeepsAtMostTheNewestThousandEntries) {
    const zeltest::ScratchDir dir;
    CreationJournal journal(dir.path());
    const CreationJournal::Creation first = journal.open(MERCHANT, "{\"n\":0}");
    ASSERT_TRUE(first.journaled);

    Json full = Json::parse(zeltest::readFile(dir / "p720_creations.json"));
    const long long sent = full["entries"][0]["firstSent"];
    for (size_t i = 1; i < CreationJournal::MAX_ENTRIES; ++i) {
        full["entries"].push_back({{"merchant", MERCHANT},
                                   {"digest", "d" + std::to_string(i)},
                                   {"key", "k" + std::to_string(i)},
                                   {"firstSent", sent}});
    }
    zeltest::writeFile(dir / "p720_creations.json", full.dump());

    const CreationJournal::Creation newest = journal.open(MERCHANT, "{\"n\":1}");
    ASSERT_TRUE(newest.journaled);
    const Json entries = entriesOf(dir);
    ASSERT_EQ(CreationJournal::MAX_ENTRIES, entries.size());
    EXPECT_EQ("k1", entries.front()["key"]) << "the oldest entry went";
    EXPECT_EQ(newest.key, entries.back()["key"]);
    EXPECT_NE(first.key, journal.open(MERCHANT, "{\"n\":0}").key);
}

// Threads asking for the same message at once get one entry and one key.
TEST(CreationJournalFile, ThreadsShareOneEntryPerMessage) {
    const zeltest::ScratchDir dir;
    const int threads = 6;
    std::vector<std::string> keys(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&, i] { keys[i] = CreationJournal(dir.path()).open(MERCHANT, "{\"same\":1}").key; });
    }
    for (std::thread& t : running) t.join();
    EXPECT_EQ(1u, std::set<std::string>(keys.begin(), keys.end()).size());
    EXPECT_EQ(1u, entriesOf(dir).size());
}

// The digest is keyed with the device's own secret: the same message on
// another device (another secret) gives another digest; the same device
// gives the same one, however often it is asked.
TEST(CreationJournalFile, DigestsAreKeyedPerDevice) {
    const zeltest::ScratchDir one;
    const zeltest::ScratchDir other;
    CreationJournal first(one.path());
    CreationJournal second(other.path());
    const CreationJournal::Creation a = first.open(MERCHANT, "{}");
    const CreationJournal::Creation b = second.open(MERCHANT, "{}");
    EXPECT_NE(a.digest, b.digest);
    EXPECT_EQ(64u, a.digest.size());
    EXPECT_EQ(a.key, first.open(MERCHANT, "{}").key);
    EXPECT_NE(a.key, first.open("2c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "{}").key) << "another merchant";
    EXPECT_EQ(0600, zeltest::fileMode(one / "p720_creations.key"));
    EXPECT_EQ(64u, zeltest::readFile(one / "p720_creations.key").size());

    first.settle(a);
    EXPECT_NE(a.key, first.open(MERCHANT, "{}").key);
}

// A journal whose lock another writer keeps past the call's deadline is not
// used: the creation goes ahead at the deadline with a fresh key, and says why.
TEST(CreationJournalFile, ALockNotFreeByTheCallsDeadlineLeavesTheJournalAside) {
    const zeltest::ScratchDir dir;
    const std::string journalPath = dir.path() + CreationJournal::FILE_NAME;
    const CreationJournal::Creation first = CreationJournal(dir.path()).open(MERCHANT, "{\"n\":0}");
    ASSERT_TRUE(first.journaled);
    const TokenFileLock held(journalPath, TokenFileLock::Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(held.held());
    zeltest::LogCapture log(4);

    const auto start = TokenFileLock::Clock::now();
    const CreationJournal::Creation again =
        CreationJournal(dir.path(), start + std::chrono::milliseconds(300)).open(MERCHANT, "{\"n\":0}");

    EXPECT_LT(TokenFileLock::Clock::now() - start, std::chrono::seconds(4)) << "waited past the call's deadline";
    EXPECT_FALSE(again.journaled);
    EXPECT_NE(first.key, again.key);
    EXPECT_TRUE(log.contains(3, "Creation journal unusable")) << "the record says why";
}
