/*
 * Checks the header masking used for traces: each "Name: value" line keeps its value only when its
 * name is on an allowed list, and any other value becomes "***".
 */
#include "tarvex/zelconnector/logging/HeaderTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarvex::zelconnector::HeaderTrace;

// Values of known header names stay; every other value is hidden, whatever it
// holds, and the lines keep their endings.
TEST(HeaderTrace, KeepsOnlyTheValuesOfAllowedNames) {
    struct Case {
        const char* lines;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Authorization: Bearer eyJ.a.b\n", "Authorization: ***\n"},
        {"Content-Type: application/json\n", "Content-Type: application/json\n"},
        {"content-length: 12\r\n", "content-length: 12\r\n"},
        {"Set-Cookie: session=abc123\r\n", "Set-Cookie: ***\r\n"},
        {"X-Proxy-Token: p-4242\n", "X-Proxy-Token: ***\n"},
        {"HTTP/1.1 201 Created\r\nLocation: /v1/receipts/7\r\nX-Secret: s\r\n\r\n",
         "HTTP/1.1 201 Created\r\nLocation: /v1/receipts/7\r\nX-Secret: ***\r\n\r\n"},
        {"X-ZEL-Idempotency-Key: 0b7c\nProxy-Authorization: Basic dTpw",
         "X-ZEL-Idempotency-Key: 0b7c\nProxy-Authorization: ***"},
        {"", ""},
    };
    // The cases show that name matching ignores case, that a status line and the closing blank
    // line pass through as they are, and that a last line with no ending gets none added.
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, HeaderTrace::shown(c.lines)) << c.lines;
    }
}

}  // namespace
