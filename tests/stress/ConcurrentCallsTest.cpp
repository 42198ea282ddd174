// The exported functions called from several threads at once against the
// platform simulator, on two application paths and four merchants, some of
// them from inside the callback of another call, on the same thread or on a
// thread the callback waits for: every call answers exactly once, on its own
// thread, before it returns, with the result it would get alone; each
// merchant registers once per path and every transaction is created once.
// ./run builds this test under ThreadSanitizer as well.
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "proxy_settings.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const char* const MERCHANTS[] = {"5b1c2d3e-4f50-4a61-8b72-9c83d4e5f607", "6c2d3e4f-5061-4b72-9c83-a4b5c6d7e8f9",
                                 "7d3e4f50-6172-4c83-ad94-b5c6d7e8f901", "8e4f5061-7283-4d94-beb5-c6d7e8f90a1b"};
const int MERCHANT_COUNT = 4;
const char* const UNKNOWN_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const int THREADS = 8;
const int ROUNDS = 48;  // calls per thread, nested calls not counted

// What one call handed to its callback. A nested call made from inside the
// callback is kept in `inner`.
struct Answer {
    int calls = 0;
    int code = -1;
    std::string message;
    std::thread::id thread;
    const char* path = nullptr;      // for the nested call
    const char* merchant = nullptr;  // for the nested call
    Answer* inner = nullptr;
};

void record(void* context, ErrorCode code, const char* message) {
    auto* answer = static_cast<Answer*>(context);
    ++answer->calls;
    answer->code = code;
    answer->message = message != nullptr ? message : "(null)";
    answer->thread = std::this_thread::get_id();
}

// Records, then asks for the search fields on the same thread, from inside
// the callback.
void recordThenAskFields(void* context, ErrorCode code, const char* message) {
    record(context, code, message);
    auto* answer = static_cast<Answer*>(context);
    getSearchFields(answer->merchant, answer->inner, answer->path, record);
}

// Records, then asks for the download link of the receipt just created.
void recordThenAskLink(void* context, ErrorCode code, const char* message) {
    record(context, code, message);
    auto* answer = static_cast<Answer*>(context);
    if (code == EC_NO_ERROR) getReceiptDownloadLink(answer->merchant, message, answer->inner, answer->path, record);
}

// Records, then lists the merchants under another application path while
// the outer call is still on the stack.
void recordThenListElsewhere(void* context, ErrorCode code, const char* message) {
    record(context, code, message);
    auto* answer = static_cast<Answer*>(context);
    getMerchants(answer->inner, answer->path, record);
}

// Records, then waits for a thread that asks for the search fields: as a
// callback that posts work to the application's UI thread would.
void recordThenWaitForAnotherThread(void* context, ErrorCode code, const char* message) {
    record(context, code, message);
    auto* answer = static_cast<Answer*>(context);
    std::thread([answer] { getSearchFields(answer->merchant, answer->inner, answer->path, record); }).join();
}

struct Operation {
    const char* name;
    // Makes the call; the answer's `path` and `merchant` are set for a nested call.
    std::function<void(const char* merchant, const std::string& path, Answer&)> call;
    int code;                      // expected callback code
    const char* recordName;        // expected error record name with code 15, else nullptr
    bool nested;                   // the callback makes a call of its own, which must succeed
    bool nestedElsewhere = false;  // ... on another thread
};

class Failures {
public:
    void add(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        if (texts_.size() < 20) texts_.push_back(text);
        ++count_;
    }
    int count() const { return count_; }
    std::string summary() const {
        std::string all;
        for (const auto& t : texts_) all += t + "\n";
        return all;
    }

private:
    std::mutex lock_;
    std::vector<std::string> texts_;
    std::atomic<int> count_{0};
};

}  // namespace

class ConcurrentCalls : public ::testing::Test {
protected:
    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }
};

TEST_F(ConcurrentCalls, EveryCallAnswersOnceWithItsOwnResult) {
    sim().reset();
    const std::string appDir = sim().makeAppDir();
    const std::string otherDir = sim().makeAppDir();
    zeltest::ScratchDir files;
    const std::string consumerFile = files / "consumer.txt";
    zeltest::writeFile(consumerFile, "consumer copy");
    std::atomic<int> transactionsCreated{0};
    // Each sale has its own reference, as a terminal's sales do: the same
    // message asked for again while its first creation is unanswered is the
    // same sale, and gets that creation's key.
    std::atomic<int> sales{0};

    const std::vector<Operation> operations = {
        {"getDeviceConfigurations",
         [](const char* m, const std::string& p, Answer& a) {
             getDeviceConfigurations(m, R"({"terminal":{"model":"P720"}})", &a, p.c_str(), record);
         },
         EC_NO_ERROR, nullptr, false},
        {"createTransaction",
         [&](const char* m, const std::string& p, Answer& a) {
             const std::string sale =
                 R"({"amount":{"value":100,"currency":"EUR"},"reference":"sale-)" + std::to_string(++sales) + "\"}";
             createTransaction(m, sale.c_str(), &a, p.c_str(), record);
             if (a.code == EC_NO_ERROR) ++transactionsCreated;
         },
         EC_NO_ERROR, nullptr, false},
        {"searchTransactions",
         [](const char* m, const std::string& p, Answer& a) {
             searchTransactions(m, "{}", 0, 5, &a, p.c_str(), record);
         },
         EC_NO_ERROR, nullptr, false},
        {"getTransactionById of an unknown transaction",
         [](const char* m, const std::string& p, Answer& a) {
             getTransactionById(m, UNKNOWN_ID, &a, p.c_str(), record);
         },
         EC_EXCEPTION, "TransactionsClientException", false},
        {"getMerchants", [](const char*, const std::string& p, Answer& a) { getMerchants(&a, p.c_str(), record); },
         EC_NO_ERROR, nullptr, false},
        {"rejected merchant identifier",
         [](const char*, const std::string& p, Answer& a) { getSearchFields("not-a-uuid", &a, p.c_str(), record); },
         EC_INVALID_MERCHANT_ID, nullptr, false},
        {"getDeviceConfigurations, then getSearchFields from its callback",
         [](const char* m, const std::string& p, Answer& a) {
             getDeviceConfigurations(m, "{}", &a, p.c_str(), recordThenAskFields);
         },
         EC_NO_ERROR, nullptr, true},
        {"uploadReceipts, then getReceiptDownloadLink from its callback",
         [&](const char* m, const std::string& p, Answer& a) {
             uploadReceipts(m, R"({"types":["CONSUMER"]})", nullptr, consumerFile.c_str(), &a, p.c_str(),
                            recordThenAskLink);
         },
         EC_NO_ERROR, nullptr, true},
        {"getSearchFields, then getMerchants elsewhere from its callback",
         [](const char* m, const std::string& p, Answer& a) {
             getSearchFields(m, &a, p.c_str(), recordThenListElsewhere);
         },
         EC_NO_ERROR, nullptr, true},
        {"getTransactionById, then a call on another thread that its callback waits for",
         [](const char* m, const std::string& p, Answer& a) {
             getTransactionById(m, UNKNOWN_ID, &a, p.c_str(), recordThenWaitForAnotherThread);
         },
         EC_EXCEPTION, "TransactionsClientException", true, true},
        {"proxy settings written and read",
         [](const char*, const std::string& p, Answer& a) {
             ProxySettings settings{};
             initProxySettings(&settings, nullptr, 0, 0, DIRECT);
             setProxySettings(p.c_str(), &settings);
             getProxySettings(p.c_str(), &settings);
             a.calls = 1;
             a.code = settings.host == nullptr && settings.type == DIRECT ? EC_NO_ERROR : EC_UNKNOWN;
             a.thread = std::this_thread::get_id();
             freeProxySettings(&settings);
         },
         EC_NO_ERROR, nullptr, false},
    };

    Failures failures;
    std::atomic<int> calls{0};
    auto worker = [&](int t) {
        for (int round = 0; round < ROUNDS; ++round) {
            const Operation& op = operations[(round + t) % operations.size()];
            const char* merchant = MERCHANTS[(round + 3 * t) % MERCHANT_COUNT];
            // Threads alternate between the paths; the nested listing goes to
            // the path the thread does not use.
            const std::string& path = (t + round / 5) % 2 == 0 ? appDir : otherDir;
            const std::string& elsewhere = &path == &appDir ? otherDir : appDir;
            Answer inner;
            Answer answer;
            answer.merchant = merchant;
            answer.path =
                std::string(op.name).find("elsewhere") == std::string::npos ? path.c_str() : elsewhere.c_str();
            answer.inner = &inner;
            op.call(merchant, path, answer);
            ++calls;

            std::ostringstream what;
            if (answer.calls != 1 || answer.code != op.code || answer.thread != std::this_thread::get_id()) {
                what << "calls " << answer.calls << " code " << answer.code << ": " << answer.message;
            } else if (op.recordName != nullptr &&
                       Json::parse(answer.message, nullptr, false).value("name", "") != op.recordName) {
                what << "record " << answer.message;
            } else if (op.nested && (inner.calls != 1 || inner.code != EC_NO_ERROR ||
                                     (inner.thread == std::this_thread::get_id()) == op.nestedElsewhere)) {
                what << "nested call: calls " << inner.calls << " code " << inner.code << ": " << inner.message;
            }
            if (!what.str().empty()) failures.add(std::string(op.name) + ": " + what.str());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) threads.emplace_back(worker, t);
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(0, failures.count()) << failures.summary();
    EXPECT_EQ(THREADS * ROUNDS, calls.load());

    // Each merchant registered once per path (each path has its own token
    // file; a last round makes sure every pair asked), and every transaction
    // reported created exists once.
    for (const std::string& path : {appDir, otherDir}) {
        for (const char* merchant : MERCHANTS) {
            Answer answer;
            getSearchFields(merchant, &answer, path.c_str(), record);
            EXPECT_EQ(EC_NO_ERROR, answer.code) << answer.message;
        }
    }
    const Json state = sim().state();
    EXPECT_EQ(static_cast<size_t>(2 * MERCHANT_COUNT), state["registrations"].size()) << state["registrations"].dump();
    size_t stored = 0;
    for (const auto& list : state["transactions"]) stored += list.size();
    EXPECT_EQ(static_cast<size_t>(transactionsCreated.load()), stored);
    std::printf("[ stress   ] %d threads, %d calls and their nested calls\n", THREADS, calls.load());
}
