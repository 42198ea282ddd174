// Processes sharing one application path against the platform simulator: a
// merchant's device is registered once, however many of them ask at once.
#include "PlatformSimEnvironment.h"
#include "tarvex/zelconnector/P720Context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using tarvex::zelconnector::P720Context;
using zeltest::PlatformSimEnvironment;

namespace {

const std::string MERCHANT = "3f9a1c2e-5b7d-4e8f-a0b1-c2d3e4f5a6b7";

// Forks a process that asks for the merchant's token on `appDir` and
// writes it to a pipe; returns the child and the pipe's reading end.
pid_t askInChild(const std::string& appDir, int& readEnd) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string token;
        try {
            token = P720Context::getInstance(appDir)->getToken(MERCHANT);
        } catch (const std::exception& e) {
            token = std::string("error: ") + e.what();
        }
        const bool written = ::write(fds[1], token.data(), token.size()) == static_cast<ssize_t>(token.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace

TEST(TokenFileLockProcesses, OneRegistrationForProcessesAskingTogether) {
    zeltest::PlatformSim& sim = PlatformSimEnvironment::sim();
    sim.reset();
    const std::string appDir = sim.makeAppDir();
    // A slow registration, so that the processes overlap while it runs.
    sim.script({{"host", "auth"},
                {"path", "/device-authentication/v1/p720/merchants/" + MERCHANT + "/device-registration"},
                {"passThrough", true},
                {"delayMs", 400},
                {"times", -1}});

    const int processes = 3;
    std::vector<pid_t> children;
    std::vector<int> pipes;
    for (int i = 0; i < processes; ++i) {
        int readEnd = -1;
        const pid_t pid = askInChild(appDir, readEnd);
        ASSERT_GT(pid, 0);
        children.push_back(pid);
        pipes.push_back(readEnd);
    }
    std::vector<std::string> tokens;
    for (int i = 0; i < processes; ++i) {
        tokens.push_back(readAll(pipes[i]));
        int status = 0;
        ASSERT_EQ(children[i], ::waitpid(children[i], &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const std::string& token : tokens) {
        EXPECT_FALSE(token.empty());
        EXPECT_TRUE(token == tokens[0]);  // the waiting processes use the fresh token (not printed: a secret)
    }
    const nlohmann::json state = sim.state();
    EXPECT_EQ(1u, state["registrations"].size()) << state["registrations"];
    EXPECT_EQ(1u, state["tokens"].size()) << state["tokens"];
}
