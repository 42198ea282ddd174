// The library's records: credentials it holds are hidden at every level,
// messages are bounded, and failure records show no customer data.
#include "LogCapture.h"
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/ServiceErrorLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvex::zelconnector::LogRecord;
using tarvex::zelconnector::SecretRegistry;
using tarvex::zelconnector::ServiceErrorLog;

// The three secrets go into the registry first. Each record, whatever its level, must then show
// "***" wherever one of them appears, whether inside JSON text or after "Bearer".
TEST(LogRecord, KnownCredentialsAreHiddenAtEveryLevel) {
    const std::string access = "eyJhbGciOiJSUzI1NiJ9.bG9nLXJlY29yZA.c2ln";
    const std::string refresh = "refresh-log-record-77";
    const std::string client = "client-log-record-77";
    for (const std::string& secret : {access, refresh, client}) SecretRegistry::add(secret);
    // With the capture built with 6, all three records, the trace one included, must come out, so
    // masking is checked at each level.
    zeltest::LogCapture log(6);
    for (int level : {ZEL_LOG_ERROR, ZEL_LOG_WARN, ZEL_LOG_TRACE}) {
        ZEL_LOG(level, "reply {\"detail\":\"%s of %s\",\"x\":\"Bearer %s\"}", refresh.c_str(), client.c_str(),
                access.c_str());
    }
    const std::vector<std::string> records = log.records();
    ASSERT_EQ(3u, records.size());
    for (const std::string& record : records) {
        EXPECT_NE(std::string::npos, record.find("reply {\"detail\":\"*** of ***\",\"x\":\"Bearer ***\"}")) << record;
    }
}

// Messages of up to 2048 bytes pass unchanged. A longer one keeps only as much text as leaves room
// for the note: for 100000 bytes the note is 31 bytes, so 2017 bytes are kept and the record is
// 2048 bytes long.
TEST(LogRecord, MessagesAreBoundedWithTheirFullLength) {
    struct Case {
        std::string message;
        std::string shown;
    };
    const std::string secret = "secret-at-the-edge-0042";
    SecretRegistry::add(secret);
    // A credential that crosses the cut is hidden, not cut in half.
    const std::string edge = std::string(2000, 'e') + secret + std::string(100, 'e');
    // For the edge case the 23-byte secret is masked before cutting. The note for 2123 is 29
    // bytes, so 2019 bytes are kept: the 2000 "e", then "***", then 16 more "e". The note still
    // counts the 2123 bytes of the original message, not the masked one.
    const Case cases[] = {
        {std::string(2048, 'a'), std::string(2048, 'a')},
        {std::string(100000, 'b'), std::string(2048 - 31, 'b') + " [... cut, 100000 bytes in all]"},
        {edge, std::string(2000, 'e') + "***" + std::string(2048 - 29 - 2003, 'e') + " [... cut, 2123 bytes in all]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, LogRecord::shown(c.message));
    }
}

// Card numbers, grouped or not, and e-mail addresses with a dotted domain become "***" in failure
// records. Digits that are too short or fail the check digit stay, as do addresses with no domain
// dot. write puts the masked text at level 3 and the full text at level 6.
TEST(ServiceErrorLog, FailureRecordsHideCustomerDataThatTracesKeep) {
    struct Case {
        std::string text;
        std::string failure;  // as the level-3 record shows it
    };
    const Case cases[] = {
        {R"({"pan":"4111111111111111","email":"jane.doe@example.com"})", R"({"pan":"***","email":"***"})"},
        {"card 4111 1111 1111 1111 or 5500-0000-0000-0004 paid", "card *** or *** paid"},
        {R"(escaped \"jane@shop.example.org\" here)", R"(escaped \"***\" here)"},
        // Not card numbers: too short, failing the check digit, a timestamp.
        {"order 123456789012 id 4111111111111112 at 1700000000123",
         "order 123456789012 id 4111111111111112 at "
         "1700000000123"},
        {"no address @ here, nor user@localhost", "no address @ here, nor user@localhost"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure, ServiceErrorLog::withoutCustomerData(c.text));
    }
    zeltest::LogCapture log(6);
    ServiceErrorLog::write("call", cases[0].text);
    EXPECT_TRUE(log.contains(3, "call " + cases[0].failure));
    EXPECT_TRUE(log.contains(6, "call " + cases[0].text));
    EXPECT_FALSE(log.contains(3, "4111111111111111"));
}
