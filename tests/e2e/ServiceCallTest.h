// Shared fixture of the end-to-end tests of the service functions: the shared
// simulator reset for every test, a fresh application directory, and helpers
// to read what the simulator received.
#ifndef ZEL_TESTS_E2E_SERVICECALLTEST_H
#define ZEL_TESTS_E2E_SERVICECALLTEST_H

#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <strings.h>

#include <string>

namespace zeltest {

class ServiceCallTest : public ::testing::Test {
protected:
    static constexpr const char* MERCHANT = "3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f";
    static constexpr const char* OTHER_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }
    const char* path() const { return appDir_.c_str(); }

    // Requests the API host received, oldest first.
    static nlohmann::json apiRequests() { return sim().requests("api"); }

    // The last request the API host received.
    static nlohmann::json lastApiRequest() {
        nlohmann::json all = apiRequests();
        return all.empty() ? nlohmann::json() : all.back();
    }

    // Value of a recorded request's header (names compared without case); "" when absent.
    static std::string header(const nlohmann::json& request, const std::string& name) {
        for (const auto& h : request["headers"].items()) {
            if (strcasecmp(h.key().c_str(), name.c_str()) == 0) return h.value().get<std::string>();
        }
        return "";
    }

    static bool hasHeader(const nlohmann::json& request, const std::string& name) {
        for (const auto& h : request["headers"].items()) {
            if (strcasecmp(h.key().c_str(), name.c_str()) == 0) return true;
        }
        return false;
    }

    // Queues one scripted reply of the API host.
    static void scriptApi(const std::string& method, const std::string& pathPrefix, int status,
                          const nlohmann::json& body, const nlohmann::json& headers = nlohmann::json::object()) {
        sim().script({{"host", "api"},
                      {"method", method},
                      {"path", pathPrefix},
                      {"status", status},
                      {"headers", headers},
                      {"body", body}});
    }

    // Expects a code-15 answer carrying the error record `name` with `code`.
    static void expectRecord(const CallbackAnswer& answer, const std::string& name, int code) {
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.code, EC_EXCEPTION) << answer;
        const nlohmann::json record = answer.json();
        ASSERT_TRUE(record.is_object()) << answer;
        EXPECT_EQ(record["name"], name) << answer;
        EXPECT_EQ(record["code"], code) << answer;
    }

    std::string appDir_;
};

}  // namespace zeltest

#endif
