#include "LogCapture.h"
#include "zelplatform/osl_logger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// One record per line, "LEVEL file:line message", whatever the message holds;
// records above the configured level are dropped.
TEST(PlatformLogger, RecordsAreSingleLinesInTheFileFormat) {
    zeltest::LogCapture log(4);
    const std::string longText(3000, 'x');
    const std::string nearBuffer(1000, 'y');  // the record crosses the stack buffer only with its prefix
    OSL_Logger_Log(3, "/src/dir/Some File.cpp", 12, 0, 0, "plain %d", 7);
    OSL_Logger_Log(4, "File.cpp", 1, 0, 0, "a\nb\r\nc%s", "\n3 forged:1 record");
    OSL_Logger_Log(4, "File.cpp", 2, 0, 0, "%s", longText.c_str());
    OSL_Logger_Log(4, "File.cpp", 3, 0, 0, "%s", nearBuffer.c_str());
    OSL_Logger_Log(4, "File.cpp", 4, 0, 0, "%s", "");
    OSL_Logger_Log(6, "File.cpp", 5, 0, 0, "dropped");
    const std::vector<std::string> expected = {
        "3 Some File.cpp:12 plain 7",
        "4 File.cpp:1 a b  c 3 forged:1 record",
        "4 File.cpp:2 " + longText.substr(0, 2048 - 29) + " [... cut, 3000 bytes in all]",
        "4 File.cpp:3 " + nearBuffer,
        "4 File.cpp:4 ",
    };
    EXPECT_EQ(expected, log.records());
}

// A message is cut to 2 KiB, ending with a marker that gives its full length,
// and never inside a multi-byte character.
TEST(PlatformLogger, LongMessagesAreCutWithTheirFullLength) {
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    const std::string marker = " [... cut, 4000 bytes in all]";
    std::string accented;
    for (int i = 0; i < 2000; ++i) accented += "\xC3\xA9";  // U+00E9, two bytes
    const std::vector<Case> cases = {
        {"exactly the limit", std::string(2048, 'a'), std::string(2048, 'a')},
        {"one byte more", std::string(2049, 'b'), std::string(2048 - 29, 'b') + " [... cut, 2049 bytes in all]"},
        {"two-byte characters", accented, accented.substr(0, 2048 - marker.size() - 1) + marker},
        {"two megabytes", std::string(2 * 1024 * 1024, 'c'),
         std::string(2048 - 32, 'c') + " [... cut, 2097152 bytes in all]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::LogCapture log(4);
        OSL_Logger_Log(4, "File.cpp", 1, 0, 0, "%s", c.message.c_str());
        EXPECT_EQ(std::vector<std::string>{"4 File.cpp:1 " + c.shown}, log.records());
    }
}

namespace {

// Points ZEL_LOG_FILE at `path` (level 4) while it lives.
class LogFileSetting {
public:
    explicit LogFileSetting(const std::string& path) {
        ::setenv("ZEL_LOG_FILE", path.c_str(), 1);
        ::setenv("ZEL_LOG_LEVEL", "4", 1);
    }
    ~LogFileSetting() {
        ::unsetenv("ZEL_LOG_FILE");
        ::unsetenv("ZEL_LOG_LEVEL");
    }
    LogFileSetting(const LogFileSetting&) = delete;
    LogFileSetting& operator=(const LogFileSetting&) = delete;
};

}  // namespace

// The file is kept open; renamed or removed (rotated away), a new one is
// made at the next record; an existing file loses the rights of others.
TEST(PlatformLogger, KeptFileIsReopenedWhenRotatedAwayAndMadeOwnerOnly) {
    zeltest::ScratchDir dir;
    const std::string file = dir / "log.txt";
    zeltest::writeFile(file, "");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    const LogFileSetting setting(file);
    OSL_Logger_Log(4, "F.cpp", 1, 0, 0, "first");
    EXPECT_EQ(0600, zeltest::fileMode(file));
    ASSERT_EQ(0, ::rename(file.c_str(), (dir / "log.txt.1").c_str()));
    OSL_Logger_Log(4, "F.cpp", 2, 0, 0, "second");
    ASSERT_EQ(0, ::unlink(file.c_str()));
    OSL_Logger_Log(4, "F.cpp", 3, 0, 0, "third");
    EXPECT_EQ("4 F.cpp:1 first\n", zeltest::readFile(dir / "log.txt.1"));
    EXPECT_EQ("4 F.cpp:3 third\n", zeltest::readFile(file));
    EXPECT_EQ(0600, zeltest::fileMode(file));
}

// A FIFO without a reader (which would block the record for ever), a link,
// a folder: nothing is written there, and the records go to syslog at once.
TEST(PlatformLogger, WhatIsNotARegularFileOfOursIsNotWritten) {
    zeltest::ScratchDir dir;
    ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));
    zeltest::writeFile(dir / "target", "");
    ASSERT_EQ(0, ::symlink((dir / "target").c_str(), (dir / "link").c_str()));
    ASSERT_EQ(0, ::mkdir((dir / "folder").c_str(), 0700));
    for (const char* name : {"fifo", "link", "folder"}) {
        const LogFileSetting setting(dir / name);
        OSL_Logger_Log(4, "F.cpp", 1, 0, 0, "to syslog");
        OSL_Logger_Log(4, "F.cpp", 2, 0, 0, "to syslog again");
    }
    EXPECT_EQ("", zeltest::readFile(dir / "target"));
    if (::geteuid() != 0) return;  // only root can give a file away
    const std::string foreign = dir / "foreign";
    zeltest::writeFile(foreign, "");
    ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chmod(foreign.c_str(), 0644));
    {
        const LogFileSetting setting(foreign);
        OSL_Logger_Log(4, "F.cpp", 1, 0, 0, "not here");
    }
    EXPECT_EQ("", zeltest::readFile(foreign));
    EXPECT_EQ(0644, zeltest::fileMode(foreign));
}

// The level is read again when the environment changes.
TEST(PlatformLogger, LevelFollowsTheEnvironment) {
    zeltest::LogCapture log(3);
    EXPECT_EQ(0, OSL_Logger_IsEnabled(4));
    ::setenv("ZEL_LOG_LEVEL", "6", 1);
    EXPECT_EQ(1, OSL_Logger_IsEnabled(6));
    ::unsetenv("ZEL_LOG_LEVEL");
    EXPECT_EQ(1, OSL_Logger_IsEnabled(4));
    EXPECT_EQ(0, OSL_Logger_IsEnabled(5));
}
