// The device clock read at the start of every call: a wall clock earlier than
// the library's build date is named in a level-3 record, once per process.
// The clock is set back with faketime (Debian's libfaketime, by LD_PRELOAD)
// in a child run of this program.
#include "zel_connector.h"

#include "CallbackAnswer.h"
#include "LogCapture.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace {

const char* const MERCHANT = "6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c";
const char* const RECORD_TEXT = "is earlier than the library's build date";
const char* const FAKED_DATE = "1970-01-02 00:00:00";

// A call that ends at its argument checks: the clock is read before them.
zeltest::CallbackAnswer callWithoutPath() {
    zeltest::CallbackAnswer answer;
    getSearchFields(MERCHANT, &answer, "", zeltest::CallbackAnswer::record);
    return answer;
}

int countRecords(const std::string& log, const std::string& text) {
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 2, "3 ") == 0 && line.find(text) != std::string::npos) ++count;
    }
    return count;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Where LD_PRELOAD cannot set the clock back, why; null elsewhere.
const char* faketimeUnusable() {
#if defined(ZEL_TEST_SANITIZED)
    return "faketime preloads its library ahead of the sanitizer runtime, which refuses to start";
#elif defined(ZEL_TEST_EMULATED)
    return "under qemu-arm, faketime's LD_PRELOAD of a host library cannot reach the emulated program";
#else
    if (std::system("command -v faketime >/dev/null 2>&1") != 0) return "faketime is not installed";
    return nullptr;
#endif
}

std::string ownProgram() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

TEST(DeviceClock, AClockBeforeTheBuildDateIsNamedOncePerProcess) {
    if (const char* why = faketimeUnusable()) GTEST_SKIP() << why;
    {
        // The right clock: nothing to name.
        const zeltest::LogCapture log;
        EXPECT_EQ(EC_INVALID_PARAMETERS, callWithoutPath().code);
        EXPECT_FALSE(log.contains(3, RECORD_TEXT));
    }
    const zeltest::ScratchDir dir;
    const std::string command = "ZEL_LOG_FILE=" + quoted(dir / "log.txt") +
                                " ZEL_LOG_LEVEL=6 DONT_FAKE_MONOTONIC=1 faketime " + quoted(FAKED_DATE) + " " +
                                quoted(ownProgram()) +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=DeviceClock.DISABLED_TwoCallsUnderTheFakedClock >" +
                                quoted(dir / "out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = zeltest::readFile(dir / "out.txt");
    ASSERT_EQ(0, status) << out;
    ASSERT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
    const std::string log = zeltest::readFile(dir / "log.txt");
    EXPECT_EQ(1, countRecords(log, RECORD_TEXT)) << log;
    EXPECT_EQ(1, countRecords(log, "The device clock (1970-01-02 00:00:")) << log;
}

// Run by the test above under faketime: two calls in one process.
TEST(DeviceClock, DISABLED_TwoCallsUnderTheFakedClock) {
    ASSERT_LT(std::time(nullptr), 7L * 24 * 3600) << "the clock is not faked: " << std::time(nullptr);
    for (int call = 0; call < 2; ++call) {
        const zeltest::CallbackAnswer answer = callWithoutPath();
        EXPECT_EQ(1, answer.calls) << call;
        EXPECT_EQ(EC_INVALID_PARAMETERS, answer.code) << answer;
    }
}
