// Forks while other threads are inside calls: token exchanges of fresh
// merchants, service calls on several paths, proxy settings written and read,
// contexts pushed out of the recent list. Whatever lock a thread held at the
// moment of fork(), the child's own call answers within its deadline.
#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"
#include "proxy_settings.h"
#include "tarvex/zelconnector/P720Context.h"
#include "zel_connector.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::TransferLimits;
using zeltest::CallbackAnswer;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Clock = std::chrono::steady_clock;

namespace {

// The sanitizers' runtimes keep locks of their own that a fork does not
// take: a child of a process whose other threads allocate may wait on them
// for ever, whatever the library does. A few process-wide locks below the
// library are not kept across fork either and are not its to take: OpenSSL's
// engine table lock (inside every new TLS context) and the C library's
// time-zone lock (every certificate's dates are compared under it). A child
// forked while another thread is inside one of them waits for ever. On the
// machine itself those windows are microseconds; under emulation (the armhf
// build runs under qemu-arm) every handshake holds them far longer.
#if defined(__arm__)
constexpr bool EMULATED = true;
#else
constexpr bool EMULATED = false;
#endif

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_RUNTIME = true;
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool SANITIZER_RUNTIME = true;
#  else
constexpr bool SANITIZER_RUNTIME = false;
#  endif
#else
constexpr bool SANITIZER_RUNTIME = false;
#endif

const char* const MERCHANT = "3a9c5e71-2b4d-4f60-8a1c-9e2b4d6f8a0c";
const int FORKS = 200;
const int LIVE_CHILDREN = 6;
const long CHILD_CALL_MS = 10000;                    // the child's call deadline
const unsigned CHILD_ALARM_SECONDS = 40;             // a child still in its call then hangs
const auto FORKING_TIME = std::chrono::seconds(20);  // a slow machine forks fewer times

std::string merchant(unsigned n) {
    char id[37];
    std::snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012u", n);
    return id;
}

void limitCalls(const std::string& path, long callMs) {
    TransferLimits limits;
    limits.callTimeoutMs = callMs;
    P720Context::getInstance(path)->setTransferLimits(limits);
}

// The child's call: its exit status says how it answered; a call that never
// returns is ended by the alarm.
[[noreturn]] void childCall(const std::string& path) {
    ::alarm(CHILD_ALARM_SECONDS);
    limitCalls(path, CHILD_CALL_MS);
    CallbackAnswer answer;
    getSearchFields(MERCHANT, &answer, path.c_str(), CallbackAnswer::record);
    if (answer.calls != 1) ::_exit(3);
    ::_exit(answer.code == EC_NO_ERROR ? 0 : 2);
}

// What the children ended with: "exit 0", "exit 2", "signal 14" (hung), ...
struct Outcomes {
    std::map<std::string, int> counts;

    void add(int status) {
        if (WIFEXITED(status)) ++counts["exit " + std::to_string(WEXITSTATUS(status))];
        if (WIFSIGNALED(status)) ++counts["signal " + std::to_string(WTERMSIG(status))];
    }
    int of(const std::string& outcome) const {
        const auto found = counts.find(outcome);
        return found != counts.end() ? found->second : 0;
    }
    std::string text() const {
        std::ostringstream out;
        for (const auto& entry : counts) out << entry.first << ": " << entry.second << "; ";
        return out.str();
    }
};

// Threads that keep calling until stopped, each on its own kind of work.
class Hammer {
public:
    explicit Hammer(const std::vector<std::string>& paths) : paths_(paths) {
        work_.emplace_back([this](unsigned /*n*/) { searchFields(paths_[0], MERCHANT); });
        // A fresh merchant every time: a registration (token exchange) each call.
        work_.emplace_back([this](unsigned n) { searchFields(paths_[1], merchant(n)); });
        work_.emplace_back([this](unsigned n) { searchFields(paths_[n % paths_.size()], MERCHANT); });
        work_.emplace_back([this](unsigned n) { proxySettings(paths_[n % 2]); });
        for (size_t i = 0; i < work_.size(); ++i) {
            threads_.emplace_back([this, i] {
                for (unsigned n = 1; !stop_.load(); ++n) work_[i](n + 100000 * static_cast<unsigned>(i));
            });
        }
    }
    ~Hammer() {
        stop_.store(true);
        for (std::thread& thread : threads_) thread.join();
    }
    Hammer(const Hammer&) = delete;
    Hammer& operator=(const Hammer&) = delete;

private:
    static void searchFields(const std::string& path, const std::string& merchantId) {
        CallbackAnswer answer;
        getSearchFields(merchantId.c_str(), &answer, path.c_str(), CallbackAnswer::record);
    }
    static void proxySettings(const std::string& path) {
        ProxySettings direct{};
        initProxySettings(&direct, "", 0, 0, DIRECT);
        setProxySettings(path.c_str(), &direct);
        freeProxySettings(&direct);
        ProxySettings read{};
        getProxySettings(path.c_str(), &read);
        freeProxySettings(&read);
    }

    std::vector<std::string> paths_;
    std::vector<std::function<void(unsigned)>> work_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

}  // namespace

TEST(ForkWhileCalling, EveryChildAnswersWithinItsDeadline) {
    if (SANITIZER_RUNTIME) {
        GTEST_SKIP() << "a sanitizer's runtime does not keep its own locks across fork (AddressSanitizer's "
                        "allocator, as in GCC 12); ThreadSanitizer ends a child that starts a thread, as "
                        "libcurl's name resolver does";
    }
    if (EMULATED) {
        GTEST_SKIP() << "under emulation a fork often lands while another thread holds OpenSSL's engine lock "
                        "or the C library's time-zone lock, which are not kept across fork";
    }
    PlatformSim& sim = PlatformSimEnvironment::sim();
    sim.reset();
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(sim.makeAppDir());
    CallbackAnswer primed;
    getSearchFields(MERCHANT, &primed, paths[0].c_str(), CallbackAnswer::record);
    ASSERT_EQ(EC_NO_ERROR, primed.code) << primed;

    Outcomes outcomes;
    int forks = 0;
    {
        Hammer hammer(paths);
        std::vector<pid_t> live;
        const auto start = Clock::now();
        while (forks < FORKS && Clock::now() - start < FORKING_TIME) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) childCall(paths[static_cast<size_t>(forks) % 2]);
            ++forks;
            live.push_back(pid);
            if (live.size() < static_cast<size_t>(LIVE_CHILDREN)) continue;
            int status = 0;
            ::waitpid(live.front(), &status, 0);
            outcomes.add(status);
            live.erase(live.begin());
        }
        for (const pid_t pid : live) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            outcomes.add(status);
        }
    }
    std::printf("%d forks: %s\n", forks, outcomes.text().c_str());
    EXPECT_GE(forks, 20);
    // Every child ends its call by itself, with one answer. A few may answer
    // with a failure where a loaded machine makes a call miss its deadline.
    EXPECT_EQ(0, outcomes.of("signal " + std::to_string(SIGALRM))) << "children hung: " << outcomes.text();
    const int answered = outcomes.of("exit 0") + outcomes.of("exit 2");
    EXPECT_EQ(forks, answered) << outcomes.text();
    EXPECT_LE(outcomes.of("exit 2") * 10, forks) << outcomes.text();
}

// A child that ends a context it inherited (here by using four other paths,
// which push it out of the recent contexts) leaves that context's connections
// to the parent: closing them would end the parent's TLS streams, which the
// child shares.
TEST(ForkWhileCalling, AChildEndingAnInheritedContextLeavesTheParentsConnectionsOpen) {
    PlatformSim& sim = PlatformSimEnvironment::sim();
    sim.reset();
    const std::string path = sim.makeAppDir();
    std::vector<std::string> others;
    for (size_t i = 0; i < P720Context::RECENT_PATHS; ++i) others.push_back(sim.makeAppDir());
    CallbackAnswer first;
    getSearchFields(MERCHANT, &first, path.c_str(), CallbackAnswer::record);
    ASSERT_EQ(EC_NO_ERROR, first.code) << first;
    const int opened = sim.state()["connections"]["api"].get<int>();

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (const std::string& other : others) P720Context::getInstance(other);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    CallbackAnswer again;
    getSearchFields(MERCHANT, &again, path.c_str(), CallbackAnswer::record);
    EXPECT_EQ(EC_NO_ERROR, again.code) << again;
    EXPECT_EQ(opened, sim.state()["connections"]["api"].get<int>())
        << "the parent's connection was closed by the child";
}
