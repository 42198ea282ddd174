// The token file against what a terminal meets: processes killed at random
// moments while they store, a fork while another thread exchanges a token, a
// peer stopped while it holds the locks, and a cleanup that removes the token
// folder.
#include "LockProbe.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::AtomicFile;
using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::TokenFileLock;
using tarvex::zelconnector::TokenStorage;
using tarvex::zelconnector::models::TokenData;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const std::string MERCHANT = "8d2f4b6a-1c3e-4f5a-9b7d-0e1f2a3b4c5d";

std::string merchant(int n) {
    char id[37];
    std::snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", n);
    return id;
}

long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int temporariesIn(const std::string& file) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        if (AtomicFile::isTemporaryOf(file, entry.path().filename())) ++found;
    }
    return found;
}

// Stores ever higher expiry times for its merchants, and reports each
// acknowledged store as "<merchant number> <expiry>\n" on `acks`.
[[noreturn]] void storeForEver(const std::string& app, int first, int count, long long base, int acks) {
    TokenStorage storage(app);
    for (long long expiry = base;; ++expiry) {
        for (int m = first; m < first + count; ++m) {
            storage.storeToken(merchant(m), TokenData("access", expiry, "refresh", "client"));
            const std::string ack = std::to_string(m) + " " + std::to_string(expiry) + "\n";
            if (::write(acks, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) ::_exit(1);
        }
    }
}

struct KillFigures {
    int kills = 0;
    int strayBeforeStore = 0;  // temporaries found right after a round of kills
    int strayAfterStore = 0;   // temporaries left after the next store
    int lostEntries = 0;       // acknowledged stores the file does not hold
    int unreadable = 0;        // rounds after which the file did not parse
};

// Reads what the pipe holds; the highest acknowledged expiry per merchant.
void readAcks(int fd, std::map<int, long long>& acked, std::string& partial) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) partial.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
        std::istringstream line(partial.substr(0, end));
        int m = 0;
        long long expiry = 0;
        line >> m >> expiry;
        acked[m] = std::max(acked[m], expiry);
        partial.erase(0, end + 1);
    }
}

// Rounds of `processes` writers, each killed with SIGKILL at a random moment
// once all have stored; after each round the file parses and holds every
// acknowledged store, and the next store leaves no temporary behind.
KillFigures killLoop(int wantedKills) {
    const int processes = 3;
    const int merchantsEach = 2;
    // In memory where there is a tmpfs: a kill tests the protocol, not the
    // disk, and the loop runs several times faster without real fsyncs.
    zeltest::ScratchDir app(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : zeltest::ScratchDir::defaultBase());
    const std::string file = app.path() + TokenStorage::PREFERENCES_FOLDER + TokenStorage::PREFERENCES_FILE_NAME;
    std::mt19937 random(std::random_device{}());
    std::map<int, long long> acked;
    KillFigures figures;
    for (int round = 0; figures.kills < wantedKills; ++round) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) break;
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                storeForEver(app.path(), p * merchantsEach, merchantsEach, (round + 1) * 1000000LL, fds[1]);
            }
            if (pid < 0) break;
            children.push_back(pid);
        }
        ::close(fds[1]);
        if (children.empty()) break;
        // Each writer has stored at least once, then the kills fall anywhere.
        std::string partial;
        std::map<int, long long> seen;
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const auto start = Clock::now();
        while (static_cast<int>(seen.size()) < processes * merchantsEach && millisSince(start) < 20000) {
            struct pollfd ready {
                fds[0], POLLIN, 0
            };
            ::poll(&ready, 1, 100);
            readAcks(fds[0], seen, partial);
        }
        for (pid_t child : children) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ++figures.kills;
        }
        ::fcntl(fds[0], F_SETFL, 0);
        readAcks(fds[0], seen, partial);
        ::close(fds[0]);
        for (const auto& [m, expiry] : seen) acked[m] = std::max(acked[m], expiry);

        figures.strayBeforeStore += temporariesIn(file);
        Json stored;
        try {
            stored = Json::parse(zeltest::readFile(file));
        } catch (const Json::exception&) {
            ++figures.unreadable;
            continue;
        }
        for (const auto& [m, expiry] : acked) {
            const Json& entry = stored[merchant(m)];
            if (!entry.is_object() || entry.value("expiryTimeMillis", 0LL) < expiry) ++figures.lostEntries;
        }
        TokenStorage(app.path()).storeToken(merchant(100), TokenData("probe", round, "r", "c"));
        figures.strayAfterStore += temporariesIn(file);
    }
    return figures;
}

int killsWanted() {
    const char* soak = std::getenv("ZEL_SOAK_KILLS");
    return soak != nullptr && std::atoi(soak) > 0 ? std::atoi(soak) : 501;
}

// The child's answer on `fd` within `timeoutMs`, or "timeout".
std::string answerWithin(int fd, int timeoutMs) {
    std::string text;
    const auto start = Clock::now();
    for (;;) {
        const long long left = timeoutMs - millisSince(start);
        if (left <= 0) return "timeout";
        struct pollfd ready {
            fd, POLLIN, 0
        };
        if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The merchant's token, or the error record thrown.
std::string tokenOrRecord(const std::string& appDir, const std::string& merchantId) {
    try {
        return P720Context::getInstance(appDir)->getToken(merchantId);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(CrashConsistency, KilledWritersLoseNoAcknowledgedEntryAndLeaveNoCopy) {
    const KillFigures figures = killLoop(killsWanted());
    std::printf(
        "kill loop: %d kills, %d temporaries right after the kills, %d after the next store, %d lost entries, "
        "%d unreadable files\n",
        figures.kills, figures.strayBeforeStore, figures.strayAfterStore, figures.lostEntries, figures.unreadable);
    EXPECT_GE(figures.kills, killsWanted());
    EXPECT_EQ(0, figures.unreadable);
    EXPECT_EQ(0, figures.lostEntries);
    EXPECT_EQ(0, figures.strayAfterStore);
}

// The folder removed by a cleanup is made again at the next store.
TEST(CrashConsistency, RemovedTokenFolderIsMadeAgain) {
    zeltest::ScratchDir app;
    const std::string folder = app.path() + TokenStorage::PREFERENCES_FOLDER;
    TokenStorage storage(app.path());
    storage.storeToken(MERCHANT, TokenData("a", 1, "r", "c"));
    std::filesystem::remove_all(folder);
    storage.storeToken(MERCHANT, TokenData("b", 2, "r", "c"));
    EXPECT_EQ(0700, zeltest::fileMode(folder));
    EXPECT_EQ("b", storage.getToken(MERCHANT).accessToken);
}

// A fork while another thread registers the merchant: the child's call for
// that merchant returns with a result (the lock the thread holds in the
// parent ends with its exchange; the child holds nothing of it). The fork
// comes while the registration's answer is held back, so the other thread
// waits for the network then, not inside the allocator: a sanitizer's
// allocator does not keep its own lock across fork.
TEST(CrashConsistency, ChildForkedDuringAnExchangeGetsItsAnswer) {
    zeltest::PlatformSim& sim = PlatformSimEnvironment::sim();
    sim.reset();
    const std::string appDir = sim.makeAppDir();
    const std::string registration = "/device-authentication/v1/p720/merchants/" + MERCHANT + "/device-registration";
    const nlohmann::json held =
        sim.script({{"host", "auth"}, {"path", registration}, {"fault", "hold"}, {"passThrough", true}, {"times", 1}});
    const std::string lockFile = appDir + "/ZEL_TMP/p720_services.json" + TokenFileLock::SUFFIX;

    std::string parentAnswer;
    std::thread exchange([&] { parentAnswer = tokenOrRecord(appDir, MERCHANT); });
    const bool wasHeld = sim.waitHeld(1, 30000);
    if (!wasHeld) {
        exchange.join();
        FAIL() << "the registration never reached the platform: " << parentAnswer;
    }
    ASSERT_TRUE(zeltest::bytesLocked(lockFile, TokenFileLock::merchantByte(MERCHANT)));

    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        const std::string answer = tokenOrRecord(appDir, MERCHANT);
        const bool written = ::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    sim.release(held["id"].get<uint64_t>());
    const std::string childAnswer = answerWithin(fds[0], 20000);
    ::close(fds[0]);
    if (childAnswer == "timeout" && child > 0) ::kill(child, SIGKILL);
    if (child > 0) ::waitpid(child, nullptr, 0);
    exchange.join();
    EXPECT_NE("timeout", childAnswer);
    EXPECT_FALSE(childAnswer.empty());
    EXPECT_EQ(parentAnswer, childAnswer);  // the child found the token the parent's exchange stored
}

// A peer stopped while it holds the locks: the call ends within its deadline
// with an "Exception" record, and the token file stays as it was.
TEST(CrashConsistency, StoppedPeerHoldingTheLocksCostsNoMoreThanTheDeadline) {
    zeltest::PlatformSim& sim = PlatformSimEnvironment::sim();
    for (bool merchantLockToo : {true, false}) {
        SCOPED_TRACE(merchantLockToo ? "merchant and whole-file lock" : "whole-file lock");
        sim.reset();
        const std::string appDir = sim.makeAppDir();
        const std::string tokenFile = appDir + "/ZEL_TMP/p720_services.json";
        // An expired token: the call must refresh and store.
        std::filesystem::create_directories(appDir + "/ZEL_TMP");
        zeltest::writeFile(tokenFile, Json{{MERCHANT,
                                            {{"accessToken", "old"},
                                             {"expiryTimeMillis", 1},
                                             {"refreshToken", "old-refresh"},
                                             {"clientId", "client"}}}}
                                          .dump());
        const std::string before = zeltest::readFile(tokenFile);

        int ready[2];
        ASSERT_EQ(0, ::pipe(ready));
        const pid_t peer = ::fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            ::close(ready[0]);
            const auto never = Clock::now() + std::chrono::hours(1);
            std::unique_ptr<TokenFileLock> merchantLock;
            if (merchantLockToo) merchantLock = std::make_unique<TokenFileLock>(tokenFile, MERCHANT, never);
            const TokenFileLock whole(tokenFile, never);
            const char held = whole.held() && (!merchantLock || merchantLock->held()) ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        ASSERT_EQ(1, ::read(ready[0], &held, 1));
        ::close(ready[0]);
        ASSERT_EQ('y', held);

        const std::shared_ptr<P720Context> context = P720Context::forPath(appDir);
        auto limits = context->transferLimits();
        limits.callTimeoutMs = 1500;
        context->setTransferLimits(limits);
        const auto start = Clock::now();
        std::string answer;
        try {
            answer = context->tokenManager.getAccessToken(MERCHANT, std::make_shared<CallContext>(context));
        } catch (const std::exception& e) {
            answer = e.what();
        }
        const long long took = millisSince(start);
        ::kill(peer, SIGKILL);
        ::waitpid(peer, nullptr, 0);

        EXPECT_LT(took, 1500 + 3000);
        const Json record = Json::parse(answer, nullptr, false);
        ASSERT_TRUE(record.is_object()) << answer;
        EXPECT_EQ("Exception", record.value("name", ""));
        EXPECT_EQ(15, record.value("code", 0));
        EXPECT_EQ(before, zeltest::readFile(tokenFile));
    }
}
