// Faults of the network and of the platform, end to end through an exported
// function, the real transport and the platform simulator: every row gives
// exactly one callback with its documented code and error record, within the
// transport's time-outs and a bounded amount of memory, and leaves the token
// and parameters files as they were.
#include "ClosedPort.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::HttpClient;
using zeltest::closedPort;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const char* const MERCHANT = "9b2d4f6a-8c0e-4a1b-9d3f-5e7a9c1b3d5f";
const char* const MESSAGE = R"({"terminal":{"model":"P720"}})";
const std::string TOKEN_FILE = "/ZEL_TMP/p720_services.json";
const std::string PARAMETERS_FILE = "/P720Parameters.json";

// Short time-outs keep the table quick; the figures scale with them. A peer
// that stops sending is noticed after the low-speed time plus up to the five
// seconds over which libcurl averages the speed, so one exchange takes at
// most connect + 6 + low-speed seconds; a call makes two at most (a refresh,
// then a registration). The rest is slack for a loaded machine and sanitizers.
const long CONNECT_TIMEOUT_MS = 3000;
const long LOW_SPEED_SECONDS = 2;
const double EXCHANGE_SECONDS = CONNECT_TIMEOUT_MS / 1000.0 + 6 + LOW_SPEED_SECONDS;
const double TIME_BOUND_SECONDS = 2 * EXCHANGE_SECONDS + 6;
const long MEMORY_BOUND_KB = 64 * 1024;

struct Outcome {
    int calls = 0;
    int code = -1;
    std::string message;
};

void record(void* context, ErrorCode code, const char* message) {
    auto* outcome = static_cast<Outcome*>(context);
    ++outcome->calls;
    outcome->code = code;
    outcome->message = message != nullptr ? message : "(null)";
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, std::strlen(field), field) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    }
    return -1;
}

// Starts a new peak for VmHWM (Linux 4.0 and later).
void resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void rerouteHost(const std::string& appDir, const std::string& host, int port) {
    const std::string file = appDir + PARAMETERS_FILE;
    Json parameters = Json::parse(zeltest::readFile(file));
    for (auto& entry : parameters["connectTo"]) {
        std::string text = entry;
        if (text.compare(0, host.size() + 1, host + ".") == 0) {
            text = text.substr(0, text.rfind(':') + 1) + std::to_string(port);
            entry = text;
        }
    }
    zeltest::writeFile(file, parameters.dump());
}

using Arrange = std::function<void(PlatformSim&, const std::string& appDir)>;

struct Row {
    const char* name;
    // Sets the fault up; `appDir` already holds a registered token when
    // `registered` is true.
    Arrange arrange;
    bool registered;
    int code;                // callback code
    const char* recordName;  // "name" of the error record; nullptr: the text is the service's reply
    int recordCode;          // "code" of the error record
    const char* messageHas;  // a part of the record's message
    bool tokenFileChanges;
};

}  // namespace

class FaultTable : public ::testing::Test {
protected:
    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }
    static void run(const std::vector<Row>& rows);

    // Every request to the authentication host (the refresh and the
    // registration alike) meets the fault.
    static Arrange authFault(Json members) {
        return [members](PlatformSim& s, const std::string&) {
            Json m = members;
            m["host"] = "auth";
            m["times"] = -1;
            s.script(m);
        };
    }
    static Arrange apiFault(Json members) {
        return [members](PlatformSim& s, const std::string&) {
            Json m = members;
            m["host"] = "api";
            s.script(m);
        };
    }
};

void FaultTable::run(const std::vector<Row>& rows) {
    double worstSeconds = 0;
    long worstKb = 0;
    std::string worstTimeRow, worstMemoryRow;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim().reset();
        const std::string appDir = sim().makeAppDir();
        HttpClient::TransferLimits limits;
        limits.connectTimeoutMs = CONNECT_TIMEOUT_MS;
        limits.lowSpeedTimeSeconds = LOW_SPEED_SECONDS;
        P720Context::getInstance(appDir)->setTransferLimits(limits);
        if (row.registered) {
            Outcome primed;
            getDeviceConfigurations(MERCHANT, MESSAGE, &primed, appDir.c_str(), record);
            ASSERT_EQ(EC_NO_ERROR, primed.code) << primed.message;
        }
        row.arrange(sim(), appDir);
        const std::string tokensBefore = zeltest::readFile(appDir + TOKEN_FILE);
        const std::string parametersBefore = zeltest::readFile(appDir + PARAMETERS_FILE);

        Outcome outcome;
        resetPeakMemory();
        const long rssBefore = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        getDeviceConfigurations(MERCHANT, MESSAGE, &outcome, appDir.c_str(), record);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long grownKb = statusKb("VmHWM:") - rssBefore;
        sim().reset();  // releases a stalled reply

        EXPECT_EQ(1, outcome.calls);
        EXPECT_EQ(row.code, outcome.code) << outcome.message;
        if (row.recordName != nullptr) {
            const Json error = Json::parse(outcome.message, nullptr, false);
            ASSERT_TRUE(error.is_object()) << outcome.message;
            EXPECT_EQ(row.recordName, error.value("name", "")) << outcome.message;
            EXPECT_EQ(row.recordCode, error.value("code", -1)) << outcome.message;
            EXPECT_NE(std::string::npos, error.value("message", "").find(row.messageHas)) << outcome.message;
        } else {
            EXPECT_EQ(row.messageHas, outcome.message);
        }
        EXPECT_LT(seconds, TIME_BOUND_SECONDS);
        EXPECT_LT(grownKb, MEMORY_BOUND_KB);
        EXPECT_EQ(parametersBefore, zeltest::readFile(appDir + PARAMETERS_FILE));
        if (!row.tokenFileChanges) {
            EXPECT_EQ(tokensBefore, zeltest::readFile(appDir + TOKEN_FILE));
        }
        std::printf("[ fault    ] %-45s %6.2f s  peak +%6ld KB  code %d\n", row.name, seconds, grownKb, outcome.code);
        std::fflush(stdout);
        if (seconds > worstSeconds) {
            worstSeconds = seconds;
            worstTimeRow = row.name;
        }
        if (grownKb > worstKb) {
            worstKb = grownKb;
            worstMemoryRow = row.name;
        }
    }
    std::printf("[ fault    ] worst time %.2f s (%s), worst peak memory +%ld KB (%s)\n", worstSeconds,
                worstTimeRow.c_str(), worstKb, worstMemoryRow.c_str());
}

// Faults met while the device obtains its token: every one ends as the
// token manager's record, code 4.
TEST_F(FaultTable, DeviceAuthentication) {
    const std::string failed = "Failed to get access token";
    const std::string registration =
        std::string("/device-authentication/v1/p720/merchants/") + MERCHANT + "/device-registration";
    const Json partialToken = {{"access_token", "x"}};
    run({
        {"connection refused", [](PlatformSim&, const std::string& dir) { rerouteHost(dir, "auth", closedPort()); },
         false, EC_EXCEPTION, "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"closed before the answer", authFault({{"fault", "close"}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"reset during the body", authFault({{"fault", "reset"}, {"body", partialToken}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"truncated body", authFault({{"fault", "truncate"}, {"body", partialToken}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"accepts and never answers", authFault({{"fault", "stall"}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"stalls mid-body", authFault({{"fault", "stallBody"}, {"body", partialToken}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"endless body", authFault({{"fault", "endless"}}), false, EC_EXCEPTION, "DeviceAuthenticationException", 4,
         failed.c_str(), false},
        {"5 MB header block", authFault({{"fault", "hugeHeaders"}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"TLS handshake failure",
         [](PlatformSim& s, const std::string& dir) { rerouteHost(dir, "auth", s.controlPort()); }, false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, failed.c_str(), false},
        {"malformed JSON in an error body", authFault({{"status", 500}, {"body", "{\"title\":"}}), false, EC_EXCEPTION,
         "DeviceAuthenticationException", 4, "\"statusCode\":500", false},
        // The refresh is refused by the simulator itself; the registration
        // answers 200 without a token, which is stored empty.
        {"registration 200 without an access token",
         [registration](PlatformSim& s, const std::string&) {
             s.script({{"host", "auth"},
                       {"path", registration},
                       {"status", 200},
                       {"body", {{"expires_in", 3600}, {"token_type", "Bearer"}}}});
         },
         false, EC_EXCEPTION, "DeviceAuthenticationException", 4, "Authorization header is missing", true},
        {"malformed JSON in a registration reply",
         [registration](PlatformSim& s, const std::string&) {
             s.script({{"host", "auth"}, {"path", registration}, {"status", 201}, {"body", "{\"access"}});
         },
         false, EC_EXCEPTION, "DeviceAuthenticationException", 4, "Authorization header is missing", true},
    });
}

// Faults met by the service call itself, with a valid token stored: a
// transport failure is the record "Exception", code 15, around the envelope.
TEST_F(FaultTable, ServiceCall) {
    const std::string failed = "CURL request failed";
    const Json partialBody = {{"parameterSets", Json::array()}};
    run({
        {"connection refused", [](PlatformSim&, const std::string& dir) { rerouteHost(dir, "api", closedPort()); },
         true, EC_EXCEPTION, "Exception", 15, failed.c_str(), false},
        {"closed before the answer", apiFault({{"fault", "close"}}), true, EC_EXCEPTION, "Exception", 15,
         failed.c_str(), false},
        {"reset during the body", apiFault({{"fault", "reset"}, {"body", partialBody}}), true, EC_EXCEPTION,
         "Exception", 15, failed.c_str(), false},
        {"truncated body", apiFault({{"fault", "truncate"}, {"body", partialBody}}), true, EC_EXCEPTION, "Exception",
         15, failed.c_str(), false},
        {"accepts and never answers", apiFault({{"fault", "stall"}}), true, EC_EXCEPTION, "Exception", 15,
         failed.c_str(), false},
        {"stalls mid-body", apiFault({{"fault", "stallBody"}, {"body", partialBody}}), true, EC_EXCEPTION, "Exception",
         15, failed.c_str(), false},
        {"endless body", apiFault({{"fault", "endless"}}), true, EC_EXCEPTION, "Exception", 15, failed.c_str(), false},
        {"5 MB header block", apiFault({{"fault", "hugeHeaders"}}), true, EC_EXCEPTION, "Exception", 15, failed.c_str(),
         false},
        {"TLS handshake failure",
         [](PlatformSim& s, const std::string& dir) { rerouteHost(dir, "api", s.controlPort()); }, true, EC_EXCEPTION,
         "Exception", 15, failed.c_str(), false},
        {"malformed JSON in an error body", apiFault({{"status", 400}, {"body", "{\"title\":"}}), true, EC_EXCEPTION,
         "ConfigurationClientException", 400, "{\"title\":", false},
        // The configuration's text is handed over as the service sent it.
        {"malformed JSON in a success body", apiFault({{"status", 200}, {"body", "{\"parameterSets\":["}}), true,
         EC_NO_ERROR, nullptr, 0, "{\"parameterSets\":[", false},
    });
}
