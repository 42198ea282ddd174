// The advisory lock that processes sharing an application path take around
// a token refresh or registration.
#include "LockProbe.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

using tarvex::zelconnector::TokenFileLock;
using zeltest::ScratchDir;

namespace {

using Clock = std::chrono::steady_clock;

// Far enough for any wait these tests expect to succeed.
Clock::time_point later() { return Clock::now() + std::chrono::seconds(60); }

long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// A second process waits until the first releases the lock, and the lock
// file is private to its owner even under a permissive umask.
TEST(TokenFileLock, SecondProcessWaitsForTheFirst) {
    ScratchDir dir;
    const std::string tokenFile = dir / "p720_services.json";
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TokenFileLock lock(tokenFile, later());
        const char held = lock.held() ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(2);
        ::usleep(400 * 1000);
        ::_exit(0);  // exit releases the lock
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(1, ::read(ready[0], &held, 1));
    ::close(ready[0]);
    EXPECT_EQ('y', held);

    const auto start = Clock::now();
    {
        TokenFileLock lock(tokenFile, later());
        EXPECT_TRUE(lock.held());
        EXPECT_GE(millisSince(start), 250);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(0600, zeltest::fileMode(tokenFile + TokenFileLock::SUFFIX));
}

TEST(TokenFileLock, ReleasedLockIsTakenAtOnce) {
    ScratchDir dir;
    zeltest::ScopedUmask permissive(0);
    { TokenFileLock first(dir / "tokens.json", later()); }
    const auto start = Clock::now();
    TokenFileLock second(dir / "tokens.json", later());
    EXPECT_TRUE(second.held());
    EXPECT_LT(millisSince(start), 100);
    EXPECT_EQ(0600, zeltest::fileMode(dir / "tokens.json.lock"));
}

// Without a usable folder the lock is not held, and not timed out either;
// when the holder never lets go, the wait ends at the deadline.
TEST(TokenFileLock, NotHeldWithoutAFolderAndNeverPastTheDeadline) {
    TokenFileLock missing("/nonexistent-folder/tokens.json", later());
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.timedOut());
    EXPECT_NO_THROW(missing.requireUnlessUnusable());

    ScratchDir dir;
    TokenFileLock holder(dir / "tokens.json", later());
    ASSERT_TRUE(holder.held());
    const auto start = Clock::now();
    // Another open file: the lock excludes it too.
    TokenFileLock waiter(dir / "tokens.json", start + std::chrono::seconds(1));
    EXPECT_FALSE(waiter.held());
    EXPECT_TRUE(waiter.timedOut());
    EXPECT_THROW(waiter.requireUnlessUnusable(), TokenFileLock::Timeout);
    EXPECT_GE(millisSince(start), 900);
    EXPECT_LT(millisSince(start), 3000);
}

// The lock file's layout is shared with every process on the path, whatever
// build of the library it runs: byte 0 stands for the whole file, a
// merchant's byte never is 0, and each lock takes its own byte only.
TEST(TokenFileLock, WholeFileIsByteZeroAndAMerchantItsOwnByte) {
    ScratchDir dir;
    const std::string tokenFile = dir / "tokens.json";
    const std::string lockFile = tokenFile + TokenFileLock::SUFFIX;
    const std::string merchant = "4b1f7c58-2d6e-4a8e-9d53-0c2f8e6a7b91";
    const long merchantByte = TokenFileLock::merchantByte(merchant);
    ASSERT_GT(merchantByte, 0);
    {
        TokenFileLock whole(tokenFile, later());
        ASSERT_TRUE(whole.held());
        EXPECT_TRUE(zeltest::bytesLocked(lockFile, 0));
        EXPECT_FALSE(zeltest::bytesLocked(lockFile, merchantByte));
    }
    {
        TokenFileLock own(tokenFile, merchant, later());
        ASSERT_TRUE(own.held());
        EXPECT_TRUE(zeltest::bytesLocked(lockFile, merchantByte));
        EXPECT_FALSE(zeltest::bytesLocked(lockFile, 0));
        EXPECT_FALSE(zeltest::bytesLocked(lockFile, merchantByte + 1));
    }
    EXPECT_FALSE(zeltest::bytesLocked(lockFile, 0));
}
