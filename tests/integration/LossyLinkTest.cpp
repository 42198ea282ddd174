// A hundred sales through a link that loses a quarter of the service's
// answers (the connection closes as the answer comes back), each asked for
// again by the application until it is answered: every sale is recorded
// once, and every answer names a recorded transaction.
#include "ByteRelay.h"
#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Context.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

using tarvex::zelconnector::P720Context;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "7a3b9c5d-4e1f-4a8b-8c2d-3e4f5a6b7c8d";
const int SALES = 100;
const int ATTEMPTS_PER_SALE = 30;

using Answer = zeltest::CallbackAnswer;

std::string sale(int number) {
    return R"({"type":"SALE","amount":{"value":)" + std::to_string(100 + number % 7) +
           R"(,"currency":"EUR"},"reference":"sale-)" + std::to_string(number) + R"("})";
}

}  // namespace

TEST(LossyLink, SalesRepeatedUntilAnsweredAreRecordedOnce) {
    zeltest::PlatformSim& sim = PlatformSimEnvironment::sim();
    sim.reset();
    const std::string appDir = sim.makeAppDir();
    zeltest::ByteRelay relay(sim.apiPort(), 0.25);
    Json params = Json::parse(zeltest::readFile(appDir + "/P720Parameters.json"));
    params["connectTo"][0] = sim.apiHost() + ":443:127.0.0.1:" + std::to_string(relay.port());
    zeltest::writeFile(appDir + "/P720Parameters.json", params.dump());
    // Nothing here waits long: a stalled exchange would only slow the test.
    tarvex::zelconnector::http::TransferLimits limits;
    limits.connectTimeoutMs = 5000;
    limits.exchangeTimeoutMs = 5000;
    limits.callTimeoutMs = 10000;
    P720Context::getInstance(appDir)->setTransferLimits(limits);

    std::map<int, std::string> answered;  // sale -> transaction id
    int repeats = 0;
    for (int i = 0; i < SALES; ++i) {
        for (int attempt = 0; attempt < ATTEMPTS_PER_SALE; ++attempt) {
            Answer answer;
            createTransaction(MERCHANT.c_str(), sale(i).c_str(), &answer, appDir.c_str(), Answer::record);
            if (answer.code == EC_NO_ERROR) {
                answered[i] = Json::parse(answer.message)["id"];
                break;
            }
            ++repeats;
        }
        ASSERT_EQ(1u, answered.count(i)) << "sale " << i << " never answered";
    }

    const Json stored = sim.state()["transactions"][MERCHANT];
    std::map<std::string, int> byReference;
    std::set<std::string> ids;
    for (const Json& t : stored) {
        ++byReference[t["reference"].get<std::string>()];
        ids.insert(t["id"].get<std::string>());
    }
    int twice = 0;
    for (const auto& r : byReference) twice += r.second > 1 ? 1 : 0;
    EXPECT_EQ(0, twice) << "sales recorded more than once";
    EXPECT_EQ(static_cast<size_t>(SALES), stored.size());
    for (const auto& a : answered) EXPECT_EQ(1u, ids.count(a.second)) << "sale " << a.first;
    EXPECT_GT(relay.dropped(), 0);
    RecordProperty("answersDropped", relay.dropped());
    RecordProperty("salesRepeated", repeats);
    std::printf("answers dropped: %d, calls repeated by the application: %d, sales recorded twice: %d\n",
                relay.dropped(), repeats, twice);
}
