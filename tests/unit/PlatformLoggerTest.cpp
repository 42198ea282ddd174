#include "LogCapture.h"
#include "zelplatform/osl_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One record per line, "LEVEL file:line message", whatever the message holds
// and however long it is; records above the configured level are dropped.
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
        "4 File.cpp:2 " + longText,
        "4 File.cpp:3 " + nearBuffer,
        "4 File.cpp:4 ",
    };
    EXPECT_EQ(expected, log.records());
}
