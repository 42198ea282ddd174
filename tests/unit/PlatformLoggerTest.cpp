#include "LogCapture.h"
#include "zelplatform/osl_logger.h"

#include <gtest/gtest.h>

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
