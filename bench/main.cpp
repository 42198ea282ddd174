// zel-bench: the library's warm calls against a raw libcurl baseline and
// against the library with connection reuse switched off, on loopback and
// behind a relay that adds a round-trip time, all against the platform
// simulator over mutual TLS. Also the instructions per warm call under
// callgrind and the stripped size of libzelconnector.so.
#include "BaselineClient.h"
#include "ByteRelay.h"
#include "PlatformSim.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "zel_connector.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#if __has_include(<valgrind/callgrind.h>)
#  include <valgrind/callgrind.h>
#else
#  define CALLGRIND_TOGGLE_COLLECT
#endif

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The process environment, passed to every child that posix_spawnp starts, so that variables set
// in main, such as ZEL_LOG_FILE, reach the children.
extern char** environ;

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using tarvex::zelconnector::P720Context;
using zelbench::BaselineClient;
using zelbench::RecordedRequest;
using zelbench::TlsIdentity;
using zeltest::ByteRelay;
using zeltest::PlatformSim;

// Merchant passed to every exported call made by this program.
const char* const MERCHANT = "5b0c7d1e-2f3a-4b5c-8d6e-7f8091a2b3c4";
// Body for createTransaction. main parses the id of the transaction it creates from the reply
// message.
const char* const TRANSACTION =
    R"({"amount":{"value":1250,"currency":"EUR"},"type":"SALE","paymentMethod":"CARD","reference":"bench"})";

// ---------------------------------------------------------------- library calls

struct Outcome {
    // Starts as EC_UNKNOWN, so an outcome whose callback never ran does not pass as a success in
    // require().
    ErrorCode code = EC_UNKNOWN;
    std::string message;
};

// Result callback handed to the exported functions. The context is the caller's Outcome, and a
// null message is stored as an empty string.
void collect(void* context, ErrorCode code, const char* message) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->code = code;
    outcome->message = message != nullptr ? message : "";
}

// host says which simulator endpoint receives the call. It is used both to find the recorded
// request and to read the simulator's connection counter.
struct Operation {
    std::string name;
    std::string host;  // "api" or "auth"
    std::function<Outcome(const std::string& appDir)> call;
};

// The three measured operations, in this order; parallelCalls relies on index 0 being
// getTransactionById, and the children look operations up by name. transactionId is captured by
// value, so the lambdas do not depend on the argument's lifetime.
std::vector<Operation> operations(const std::string& transactionId) {
    return {
        {"getTransactionById", "api",
         [transactionId](const std::string& appDir) {
             Outcome outcome;
             getTransactionById(MERCHANT, transactionId.c_str(), &outcome, appDir.c_str(), collect);
             return outcome;
         }},
        {"createTransaction", "api",
         [](const std::string& appDir) {
             Outcome outcome;
             createTransaction(MERCHANT, TRANSACTION, &outcome, appDir.c_str(), collect);
             return outcome;
         }},
        {"getMerchants", "auth",
         [](const std::string& appDir) {
             Outcome outcome;
             getMerchants(&outcome, appDir.c_str(), collect);
             return outcome;
         }},
    };
}

// Turns a failed outcome into an exception carrying the numeric code and the message, which ends
// the run through main's catch.
void require(const Outcome& outcome, const std::string& what) {
    if (outcome.code != EC_NO_ERROR) {
        throw std::runtime_error(what + " failed: " + std::to_string(outcome.code) + " " + outcome.message);
    }
}

// Does nothing when getInstance returns null. Blocks of REUSE and BASELINE turn reuse on, and
// blocks of NO_REUSE turn it off.
void setReuse(bool enabled) {
    if (P720Context* context = P720Context::getInstance()) context->httpClient.setConnectionReuse(enabled);
}

// ---------------------------------------------------------------- statistics

struct Sample {
    std::vector<double> micros;
    std::vector<double> cpuMicros;   // this thread's CPU time, user and system
    std::vector<double> waitMicros;  // wall time less own CPU time: server, network, scheduling
    long connections = 0;
    long calls = 0;

    // Appends another block's samples, so percentiles are taken over all blocks of a mode
    // together, not averaged per block.
    void add(const Sample& other) {
        micros.insert(micros.end(), other.micros.begin(), other.micros.end());
        cpuMicros.insert(cpuMicros.end(), other.cpuMicros.begin(), other.cpuMicros.end());
        waitMicros.insert(waitMicros.end(), other.waitMicros.begin(), other.waitMicros.end());
        connections += other.connections;
        calls += other.calls;
    }
    double percentile(double p) const { return percentile(micros, p); }
    // Nearest-rank percentile on a sorted copy: the rank is p·n rounded up and clamped to 1..n.
    // With 300 values, p = 0.95 gives 285.999999, truncated to 285, so the 285th smallest value;
    // with one value, p = 0.5 gives rank 1. An empty vector returns 0.
    static double percentile(const std::vector<double>& values, double p) {
        if (values.empty()) return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        size_t rank = static_cast<size_t>(p * static_cast<double>(sorted.size()) + 0.999999);
        return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
    }
    double median() const { return percentile(0.5); }
    double p95() const { return percentile(0.95); }
    double cpuMedian() const { return percentile(cpuMicros, 0.5); }
    double waitMedian() const { return percentile(waitMicros, 0.5); }
    // Zero calls give 0 instead of a division by zero.
    double connectionsPerCall() const { return calls > 0 ? static_cast<double>(connections) / calls : 0; }
};

// ---------------------------------------------------------------- set-up

struct Network {
    std::string name;
    // 0 means direct loopback with no relays. A positive value starts relays in
    // routeThroughRelays.
    int roundTripMs = 0;
    // Measured calls per operation and mode, which run() splits into five blocks.
    int calls = 0;
    // Null on loopback. Otherwise the relays live as long as the Network that holds them.
    std::unique_ptr<ByteRelay> apiRelay;
    std::unique_ptr<ByteRelay> authRelay;
    std::string appDir;
    std::vector<std::string> connectTo;
};

// Truncates and rewrites the file. The stream is checked after writing, so a path that cannot be
// opened or a failed write throws.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Loopback uses the simulator's own connect-to list. Otherwise one relay per host is started, and
// each entry maps host:port to that relay's loopback port in libcurl's
// HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT form. The same list is written into the app
// directory's P720Parameters.json, so the library and the baseline (through identityOf) take the
// same route.
void routeThroughRelays(PlatformSim& sim, Network& network) {
    if (network.roundTripMs <= 0) {
        network.connectTo = sim.connectTo();
        return;
    }
    network.apiRelay = std::make_unique<ByteRelay>(sim.apiPort(), std::chrono::milliseconds(network.roundTripMs));
    network.authRelay = std::make_unique<ByteRelay>(sim.authPort(), std::chrono::milliseconds(network.roundTripMs));
    network.connectTo = {sim.apiHost() + ":443:127.0.0.1:" + std::to_string(network.apiRelay->port()),
                         sim.authHost() + ":9021:127.0.0.1:" + std::to_string(network.authRelay->port())};
    const std::string file = network.appDir + "/P720Parameters.json";
    Json parameters = Json::parse(readFile(file));
    parameters["connectTo"] = network.connectTo;
    writeFile(file, parameters.dump(2));
}

// Sequence number of the newest request the simulator holds, or 0 when it holds none.
// recordRequest uses it to tell its own call apart from earlier ones.
uint64_t lastSequence(PlatformSim& sim) {
    Json all = sim.requests();
    return all.empty() ? 0 : all.back()["seq"].get<uint64_t>();
}

// The request the library sent for one call of `op`, as the simulator received it.
RecordedRequest recordRequest(PlatformSim& sim, const Operation& op, const std::string& appDir) {
    const uint64_t since = lastSequence(sim);
    require(op.call(appDir), op.name);
    // The last request recorded for op's host since that sequence number is taken as the one this
    // call made.
    Json recorded = sim.requests(op.host, since);
    if (recorded.empty()) throw std::runtime_error("no request recorded for " + op.name);
    const Json& r = recorded.back();
    RecordedRequest request;
    request.method = r["method"];
    // Rebuilds the absolute URL: the api host on the default HTTPS port, the auth host with port
    // 9021, both of which the connect-to entries route.
    request.url =
        "https://" + (op.host == "api" ? sim.apiHost() : sim.authHost() + ":9021") + r["path"].get<std::string>();
    const std::string query = r["query"];
    if (!query.empty()) request.url += "?" + query;
    for (auto it = r["headers"].begin(); it != r["headers"].end(); ++it) {
        if (it.key() == "Host" || it.key() == "Content-Length") continue;  // libcurl writes its own
        request.headers.emplace_back(it.key(), it.value().get<std::string>());
    }
    // The body as the simulator received it. BaselineClient sends it only for POST.
    request.body = r["body"];
    return request;
}

// The simulator's CA and client certificate plus the network's connect-to list, so the baseline
// uses the same TLS identity and route as the library.
TlsIdentity identityOf(const PlatformSim& sim, const Network& network) {
    return TlsIdentity{sim.caFile(), sim.clientCertFile(), sim.clientKeyFile(), network.connectTo};
}

// The connection count the simulator reports for host. measure takes the difference across the
// measured calls.
int simConnections(PlatformSim& sim, const std::string& host) { return sim.state()["connections"][host].get<int>(); }

// ---------------------------------------------------------------- measurement

enum Mode {
    // The order fixes the index into OpResult::modes and MODE_NAMES, and MODES is their count.
    REUSE,
    BASELINE,
    NO_REUSE,
    MODES
};
const char* const MODE_NAMES[MODES] = {"library", "raw libcurl", "library, no reuse"};

// CPU time of the calling thread only, in microseconds. Work done on other threads therefore shows
// up as wait time, not CPU time.
double threadCpuMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

template <typename Call>
Sample measure(PlatformSim& sim, const std::string& host, int calls, Call call) {
    // Because these calls are not measured, the calls right after a mode switch do not count the
    // connection and handshake that the switch may bring about.
    for (int i = 0; i < 2; ++i) call();  // warm: connection and session in place
    Sample sample;
    // Connections are read from the simulator, not from the clients, so the library and the
    // baseline are counted the same way; the warm calls happen before this reading.
    const int before = simConnections(sim, host);
    for (int i = 0; i < calls; ++i) {
        const double cpuStart = threadCpuMicros();
        const Clock::time_point start = Clock::now();
        call();
        const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const double cpu = threadCpuMicros() - cpuStart;
        sample.micros.push_back(wall);
        sample.cpuMicros.push_back(cpu);
        // Wall time minus thread CPU time: 900 µs of wall time with 150 µs of CPU gives 750 µs of
        // waiting.
        sample.waitMicros.push_back(wall - cpu);
    }
    sample.connections = simConnections(sim, host) - before;
    sample.calls = calls;
    return sample;
}

struct OpResult {
    std::string name;
    Sample modes[MODES];
};

std::vector<OpResult> run(PlatformSim& sim, Network& network, const std::vector<Operation>& ops) {
    std::vector<OpResult> results;
    // The default 300 calls give 60 per block and mode, and 30 calls behind the relay give 6. A
    // remainder is dropped, and fewer than 5 calls still give one call per block, so 5 calls per
    // mode.
    const int blocks = 5;
    const int perBlock = std::max(1, network.calls / blocks);
    for (const Operation& op : ops) {
        OpResult result;
        result.name = op.name;
        // Recorded once per operation from a live library call, so the baseline replays the same
        // headers and body. It is destroyed when this operation's iteration ends.
        BaselineClient baseline(recordRequest(sim, op, network.appDir), identityOf(sim, network));
        auto library = [&] { require(op.call(network.appDir), op.name); };
        auto raw = [&] {
            std::string error;
            if (!baseline.call(error)) throw std::runtime_error("baseline " + op.name + ": " + error);
        };
        // Blocks of each mode in turn, so that a slow spell of the machine
        // weighs on all three alike; the order turns from block to block, so
        // that no mode always follows the connection churn of the no-reuse one.
        for (int b = 0; b < blocks; ++b) {
            for (int k = 0; k < MODES; ++k) {
                // The starting mode rotates: block 0 runs library, raw, no-reuse; block 1 raw,
                // no-reuse, library; block 2 no-reuse, library, raw; and so on.
                const int mode = (b + k) % MODES;
                setReuse(mode != NO_REUSE);
                // Both lambdas are wrapped in the same std::function type, so measure is
                // instantiated only once.
                const std::function<void()> call = mode == BASELINE ? std::function<void()>(raw) : library;
                result.modes[mode].add(measure(sim, op.host, perBlock, call));
            }
            // Reuse is turned back on after every block, so a block that ends in NO_REUSE never
            // leaves reuse off for what follows.
            setReuse(true);
        }
        // Drops the requests the simulator stored during this operation's runs.
        sim.clearRequests();
        results.push_back(std::move(result));
    }
    return results;
}

// Values of 10000 µs and above print in milliseconds: 12345 becomes "12.3 ms" and 950 becomes "950
// us".
std::string formatMicros(double micros) {
    char text[32];
    if (micros >= 10000) {
        std::snprintf(text, sizeof(text), "%.1f ms", micros / 1000);
    } else {
        std::snprintf(text, sizeof(text), "%.0f us", micros);
    }
    return text;
}

// The operation name appears only on the first of its three rows. The summary row gives the median
// of library over baseline, no-reuse over reuse, and the CPU median of library over baseline.
void print(const Network& network, const std::vector<OpResult>& results) {
    std::printf("\n== %s: %d calls per operation and mode (medians over blocks of each mode in turn)\n",
                network.name.c_str(), network.calls);
    std::printf("%-20s %-18s %10s %10s %11s %10s %10s\n", "operation", "client", "median", "p95", "conn/call",
                "cpu/call", "wait/call");
    for (const OpResult& r : results) {
        for (int m = 0; m < MODES; ++m) {
            const Sample& s = r.modes[m];
            std::printf("%-20s %-18s %10s %10s %11.2f %10s %10s\n", m == 0 ? r.name.c_str() : "", MODE_NAMES[m],
                        formatMicros(s.median()).c_str(), formatMicros(s.p95()).c_str(), s.connectionsPerCall(),
                        formatMicros(s.cpuMedian()).c_str(), formatMicros(s.waitMedian()).c_str());
        }
        const double reuse = r.modes[REUSE].median();
        std::printf("%-20s library/baseline %.3f   no-reuse/reuse %.2f   (cpu: library/baseline %.2f)\n", "",
                    reuse / r.modes[BASELINE].median(), r.modes[NO_REUSE].median() / reuse,
                    r.modes[REUSE].cpuMedian() / r.modes[BASELINE].cpuMedian());
    }
}

// ---------------------------------------------------------------- callgrind

int spawnAndWait(const std::vector<std::string>& args, const std::string& outputFile) {
    // argv needs mutable char pointers, so they point into a local copy of the strings that stays
    // alive until the spawn returns.
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an output file, stdout is opened on it and stderr is duplicated onto it, so both
    // streams end up in one log.
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 for a failed spawn or for a child that did not exit normally, and the exit status
    // otherwise.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the number after the last line that begins with "totals: " or "summary: " in a callgrind
// output file. It returns -1 when the file or both kinds of line are missing.
long long callgrindTotal(const std::string& outFile) {
    std::ifstream file(outFile);
    std::string line;
    long long total = -1;
    while (std::getline(file, line)) {
        for (const char* key : {"totals: ", "summary: "}) {
            if (line.rfind(key, 0) == 0) total = std::atoll(line.c_str() + std::strlen(key));
        }
    }
    return total;
}

Json toJson(const RecordedRequest& request) {
    Json headers = Json::array();
    // Headers are stored as two-element arrays, not as an object, so their order and any repeated
    // names carry over into the child's plan.
    for (const auto& h : request.headers) headers.push_back({h.first, h.second});
    return {{"method", request.method}, {"url", request.url}, {"headers", headers}, {"body", request.body}};
}

RecordedRequest requestFromJson(const Json& doc) {
    RecordedRequest request;
    request.method = doc["method"];
    request.url = doc["url"];
    // The inverse of toJson: each two-element array becomes one name and value pair again.
    for (const auto& h : doc["headers"]) request.headers.emplace_back(h[0], h[1]);
    request.body = doc["body"];
    return request;
}

// Marks the counted calls in a system call trace: a write to no descriptor,
// which fails at once and is seen by strace only.
const char* const MARK_BEGIN = "zel-bench:begin";
const char* const MARK_END = "zel-bench:end";

void mark(const char* text) {
    // The result is discarded on purpose; the call exists only for the line it leaves in the
    // trace.
    const ssize_t ignored = ::write(-1, text, std::strlen(text));
    static_cast<void>(ignored);
}

// Runs in the process that valgrind (or strace) starts: warm calls first,
// then `calls` calls with the event collection switched on.
int callgrindChild(const std::string& planFile) {
    const Json plan = Json::parse(readFile(planFile));
    const std::string mode = plan["mode"];
    const int calls = plan["calls"];
    std::function<void()> call;
    std::unique_ptr<BaselineClient> baseline;
    // Baseline mode rebuilds the client from the plan's recorded request and TLS files; library
    // mode looks up the named operation instead.
    if (mode == "baseline") {
        TlsIdentity identity{plan["caFile"], plan["certificateFile"], plan["keyFile"], plan["connectTo"]};
        baseline = std::make_unique<BaselineClient>(requestFromJson(plan["request"]), identity);
        // The lambda holds a reference to the unique_ptr, which lives until this function returns.
        call = [&baseline] {
            std::string error;
            if (!baseline->call(error)) throw std::runtime_error(error);
        };
    } else {
        const std::string appDir = plan["appDir"];
        const std::string name = plan["operation"];
        for (const Operation& op : operations(plan["transactionId"])) {
            // op and appDir are copied into the lambda, so it keeps no reference into the
            // temporary vector that operations() returned.
            if (op.name == name) call = [op, appDir] { require(op.call(appDir), op.name); };
        }
    }
    // A name that matches no operation leaves call empty.
    if (!call) throw std::runtime_error("unknown operation");
    // Three uncounted calls open the connection and session. Collection is then switched on only
    // for the counted calls, which goes with --collect-atstart=no in the parent's valgrind
    // arguments. Outside callgrind the toggles do nothing.
    for (int i = 0; i < 3; ++i) call();
    // These marks bracket the counted calls for tracedCalls when the child runs under strace.
    mark(MARK_BEGIN);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < calls; ++i) call();
    CALLGRIND_TOGGLE_COLLECT;
    mark(MARK_END);
    return 0;
}

// The path of this program: valgrind must be given the file itself, since
// "/proc/self/exe" would name valgrind's own tool there.
std::string selfPath() {
    char path[4096];
    // readlink writes no terminating NUL, so the returned length sets the string's size.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) throw std::runtime_error("cannot find this program's path");
    return std::string(path, static_cast<size_t>(length));
}

void writePlan(const std::string& file, PlatformSim& sim, const Network& network, const Operation& op,
               const RecordedRequest& request, const std::string& mode, const std::string& transactionId, int calls) {
    // One plan serves both modes. The child reads the request and TLS files in baseline mode, and
    // the operation, app directory and transaction id in library mode.
    Json plan = {{"mode", mode},
                 {"calls", calls},
                 {"operation", op.name},
                 {"appDir", network.appDir},
                 {"transactionId", transactionId},
                 {"request", toJson(request)},
                 {"caFile", sim.caFile()},
                 {"certificateFile", sim.clientCertFile()},
                 {"keyFile", sim.clientKeyFile()},
                 {"connectTo", network.connectTo}};
    writeFile(file, plan.dump());
}

// Counts valgrind as present when "valgrind --version" exits with 0; its output is thrown away.
bool haveValgrind() { return spawnAndWait({"valgrind", "--version"}, "/dev/null") == 0; }

// Instructions per warm call of the library and of the baseline, per operation.
void callgrind(PlatformSim& sim, Network& network, const std::vector<Operation>& ops, const std::string& transactionId,
               int calls, const std::string& workDir) {
    std::printf("\n== instructions per warm call (valgrind --tool=callgrind, %d calls after 3 warm ones)\n", calls);
    if (!haveValgrind()) {
        std::printf("valgrind not found: skipped\n");
        return;
    }
    std::printf("%-20s %14s %14s %8s\n", "operation", "library", "raw libcurl", "ratio");
    for (const Operation& op : ops) {
        // A fresh recording per operation, made in this process, which the baseline child then
        // replays.
        const RecordedRequest request = recordRequest(sim, op, network.appDir);
        long long totals[2] = {-1, -1};
        const char* modes[2] = {"library", "baseline"};
        for (int m = 0; m < 2; ++m) {
            const std::string base = workDir + "/callgrind-" + op.name + "-" + modes[m];
            writePlan(base + ".plan.json", sim, network, op, request, modes[m], transactionId, calls);
            const int rc = spawnAndWait(
                {"valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + base + ".out",
                 selfPath(), "--callgrind-child", base + ".plan.json"},
                base + ".log");
            // A failed run, or an output file without totals, leaves -1 in place and prints the
            // child's log.
            if (rc == 0) totals[m] = callgrindTotal(base + ".out");
            if (totals[m] < 0) {
                std::printf("  callgrind run of %s failed:\n%s\n", base.c_str(), readFile(base + ".log").c_str());
            }
        }
        // Instructions per call. A failed run shows as a negative figure, and the ratio prints 0
        // when the baseline figure is not positive.
        const double library = static_cast<double>(totals[0]) / calls;
        const double raw = static_cast<double>(totals[1]) / calls;
        std::printf("%-20s %14.0f %14.0f %8.2f\n", op.name.c_str(), library, raw, raw > 0 ? library / raw : 0.0);
    }
}

// ---------------------------------------------------------------- system calls

// System calls between the two marks of an strace -f log, by name. Lines of
// a call that another thread interrupted ("<... resumed>") and signal or
// exit lines are not calls of their own.
std::map<std::string, long> tracedCalls(const std::string& logFile) {
    std::ifstream log(logFile);
    std::string line;
    std::map<std::string, long> counts;
    bool inside = false;
    while (std::getline(log, line)) {
        // The begin mark's own write line is skipped by the continue, and counting starts with the
        // next line.
        if (line.find(MARK_BEGIN) != std::string::npos) {
            inside = true;
            continue;
        }
        // Nothing from the end mark on is counted, including the end mark's own write.
        if (line.find(MARK_END) != std::string::npos) break;
        if (!inside || line.find("resumed>") != std::string::npos) continue;
        // strace -f starts each line with a pid, so skipping digits and spaces reaches the call
        // name: "1234  openat(..." gives "openat". A line that then starts with '+' (exit) or '-'
        // (signal) is skipped.
        size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos || line[start] == '+' || line[start] == '-') continue;
        const size_t paren = line.find('(', start);
        if (paren == std::string::npos) continue;
        ++counts[line.substr(start, paren - start)];
    }
    return counts;
}

bool haveStrace() { return spawnAndWait({"strace", "-V"}, "/dev/null") == 0; }

// System calls per warm call of the library and of the baseline, per
// operation, with the library's calls by name.
void systemCalls(PlatformSim& sim, Network& network, const std::vector<Operation>& ops,
                 const std::string& transactionId, int calls, const std::string& workDir) {
    std::printf("\n== system calls per warm call (strace -f, %d calls after 3 warm ones)\n", calls);
    if (!haveStrace()) {
        std::printf("strace not found: skipped\n");
        return;
    }
    std::printf("%-20s %10s %12s  %s\n", "operation", "library", "raw libcurl", "library's calls by name");
    for (const Operation& op : ops) {
        const RecordedRequest request = recordRequest(sim, op, network.appDir);
        // Index 0 holds the library and index 1 the baseline, matching modes.
        std::map<std::string, long> counts[2];
        long totals[2] = {0, 0};
        const char* modes[2] = {"library", "baseline"};
        for (int m = 0; m < 2; ++m) {
            const std::string base = workDir + "/strace-" + op.name + "-" + modes[m];
            writePlan(base + ".plan.json", sim, network, op, request, modes[m], transactionId, calls);
            const int rc = spawnAndWait(
                {"strace", "-f", "-qq", "-o", base + ".trace", selfPath(), "--callgrind-child", base + ".plan.json"},
                base + ".log");
            // A failed run is reported, but its trace, which may be empty, is still counted.
            if (rc != 0) std::printf("  strace run of %s failed:\n%s\n", base.c_str(), readFile(base + ".log").c_str());
            counts[m] = tracedCalls(base + ".trace");
            for (const auto& entry : counts[m]) totals[m] += entry.second;
        }
        std::string names;
        for (const auto& entry : counts[0]) {
            char text[64];
            // Names come in the map's alphabetical order, each as calls per warm call: 40 reads
            // over 20 calls print "read 2.0".
            std::snprintf(text, sizeof(text), "%s%s %.1f", names.empty() ? "" : ", ", entry.first.c_str(),
                          static_cast<double>(entry.second) / calls);
            names += text;
        }
        std::printf("%-20s %10.1f %12.1f  %s\n", op.name.c_str(), static_cast<double>(totals[0]) / calls,
                    static_cast<double>(totals[1]) / calls, names.c_str());
    }
}

// ---------------------------------------------------------------- heap

// Bytes the allocator has handed out and not had back, in every arena.
long long heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks counts bytes in use in the arenas, and hblkhd counts bytes in blocks served by
    // mmap. Their sum is the figure.
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

// Runs in a process of its own (possibly a 32-bit build under qemu-arm):
// the heap in use after load, after the first call, after a call for a
// second application path and after calls from several threads at once.
int heapChild(const std::string& planFile) {
    // Taken before the plan is parsed. start, taken after parsing, is the reference point for the
    // first call's growth.
    const long long loaded = heapInUse();
    const Json plan = Json::parse(readFile(planFile));
    const int threads = plan["threads"];
    const std::string appDirs[2] = {plan["appDir"], plan["appDir2"]};
    const std::string transactionId = plan["transactionId"];
    auto call = [&](const std::string& appDir) {
        for (const Operation& op : operations(transactionId)) {
            // Only getTransactionById is called, in every phase.
            if (op.name == "getTransactionById") require(op.call(appDir), op.name);
        }
    };
    const long long start = heapInUse();
    call(appDirs[0]);
    const long long first = heapInUse();
    for (int i = 0; i < 3; ++i) call(appDirs[0]);
    const long long warm = heapInUse();
    for (int i = 0; i < 3; ++i) call(appDirs[1]);
    const long long secondPath = heapInUse();
    // Threads at once, each with a call of its own in flight (the calls go
    // through the relay's round trip, so they overlap): each needs a handle
    // and a connection of its own, which the pool keeps afterwards.
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // Each thread spins until all threads have started, so their calls begin together and
            // overlap.
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            for (int i = 0; i < 3; ++i) call(appDirs[0]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    const long long threaded = heapInUse();
    // Six figures on one line, in the order heap() reads them. spawnAndWait sends stdout to the
    // log that heap() parses.
    std::printf("%lld %lld %lld %lld %lld %lld\n", loaded, start, first, warm, secondPath, threaded);
    return 0;
}

// Heap figures of `binary` (this program, or its armhf build run through
// `emulator`), from a process of its own.
void heap(PlatformSim& sim, Network& network, const std::string& transactionId, const std::string& workDir,
          const std::string& binary, const std::string& emulator, const std::string& label) {
    const int threads = 4;
    const std::string base = workDir + "/heap-" + label;
    // A second application directory. Behind the relay it gets the same connect-to list, so the
    // second-path calls also go through the relays.
    std::string secondDir = sim.makeAppDir("bench-heap-" + label);
    if (network.roundTripMs > 0) {
        const std::string file = secondDir + "/P720Parameters.json";
        Json parameters = Json::parse(readFile(file));
        parameters["connectTo"] = network.connectTo;
        writeFile(file, parameters.dump(2));
    }
    const Json plan = {
        {"appDir", network.appDir}, {"appDir2", secondDir}, {"transactionId", transactionId}, {"threads", threads}};
    writeFile(base + ".plan.json", plan.dump());
    std::vector<std::string> args;
    // With an emulator, the emulator is the program that is spawned and the binary becomes its
    // first argument.
    if (!emulator.empty()) args.push_back(emulator);
    args.insert(args.end(), {binary, "--heap-child", base + ".plan.json"});
    const int rc = spawnAndWait(args, base + ".log");
    long long v[6] = {0, 0, 0, 0, 0, 0};
    std::istringstream figures(readFile(base + ".log"));
    // A missing or unreadable figure leaves the stream failed, and the run is then reported as
    // failed.
    for (long long& value : v) figures >> value;
    std::printf("\n== heap in use, %s (mallinfo2: allocated and not freed), %s\n", label.c_str(), network.name.c_str());
    if (rc != 0 || !figures) {
        std::printf("  heap run failed:\n%s\n", readFile(base + ".log").c_str());
        return;
    }
    std::printf("after load (process start, libraries' static data)  %9.1f kB\n", v[0] / 1024.0);
    // v[1] to v[2] leaves out the plan parsing, which falls between v[0] and v[1].
    std::printf("first call (context, TLS set-up, handle, connection) %+8.1f kB\n", (v[2] - v[1]) / 1024.0);
    std::printf("three further warm calls                             %+8.1f kB\n", (v[3] - v[2]) / 1024.0);
    std::printf("a second application path (3 calls)                 %+8.1f kB\n", (v[4] - v[3]) / 1024.0);
    // The threaded growth is divided by threads - 1, so 120 kB with 4 threads prints 40 kB.
    std::printf("%d threads at once, per further thread             %+8.1f kB\n", threads,
                (v[5] - v[4]) / 1024.0 / (threads - 1));
}

// ---------------------------------------------------------------- threads

// Seconds for every call of `perThread` to run `calls` times, each on a thread
// of its own, all at once.
double runAtOnce(std::vector<std::function<void()>>& perThread, int calls) {
    std::vector<std::thread> workers;
    // The clock starts before the threads are created, so thread start-up is part of the seconds
    // returned. Each thread holds its call by reference into perThread, which outlives the joins.
    const Clock::time_point begin = Clock::now();
    for (auto& call : perThread) {
        workers.emplace_back([&call, calls] {
            for (int i = 0; i < calls; ++i) call();
        });
    }
    for (std::thread& worker : workers) worker.join();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Calls per second of `threads` threads that each make `calls` calls at once,
// after a first call each, also at once, that opens their connections.
template <typename MakeCall>
double callsPerSecond(int threads, int calls, MakeCall makeCall) {
    std::vector<std::function<void()>> perThread;
    for (int t = 0; t < threads; ++t) perThread.push_back(makeCall());
    // This first round, one call per thread at once and not timed, is what opens each thread's
    // connection.
    runAtOnce(perThread, 1);
    // Four threads making 20 calls each in 0.8 s give 80 / 0.8 = 100 calls per second.
    return static_cast<double>(threads) * calls / runAtOnce(perThread, calls);
}

// getTransactionById from 1, 2, 4 and 8 threads at once, through the
// exported function and through raw libcurl clients (one per thread).
void parallelCalls(PlatformSim& sim, Network& network, const Operation& op, int calls) {
    std::printf("\n== %s from several threads at once, %s, %d calls per thread\n", op.name.c_str(),
                network.name.c_str(), calls);
    std::printf("%-8s %14s %14s %10s %12s\n", "threads", "library/s", "raw libcurl/s", "ratio", "scaling");
    const RecordedRequest request = recordRequest(sim, op, network.appDir);
    const TlsIdentity identity = identityOf(sim, network);
    double single = 0;
    for (int threads : {1, 2, 4, 8}) {
        const double library = callsPerSecond(
            threads, calls, [&] { return std::function<void()>([&] { require(op.call(network.appDir), op.name); }); });
        // Owns the raw clients for this thread count. The std::functions hold plain pointers into
        // it, and it is destroyed at the end of the iteration, after both measurements.
        std::vector<std::unique_ptr<BaselineClient>> clients;
        const double raw = callsPerSecond(threads, calls, [&] {
            clients.push_back(std::make_unique<BaselineClient>(request, identity));
            BaselineClient* client = clients.back().get();
            return std::function<void()>([client] {
                std::string error;
                if (!client->call(error)) throw std::runtime_error(error);
            });
        });
        // Scaling divides each library rate by the one-thread rate, so the row for 1 thread prints
        // 1.00x whenever that rate is positive.
        if (threads == 1) single = library;
        std::printf("%-8d %14.1f %14.1f %10.2f %11.2fx\n", threads, library, raw, raw > 0 ? library / raw : 0.0,
                    single > 0 ? library / single : 0.0);
    }
}

// ---------------------------------------------------------------- size

void printLibrarySize(const std::string& library, const std::string& workDir) {
    // Stripping into a copy leaves the library file itself unchanged, and the size reported is the
    // copy's.
    const std::string stripped = workDir + "/libzelconnector.stripped.so";
    struct stat info {};
    if (spawnAndWait({"strip", "--strip-all", "-o", stripped, library}, workDir + "/strip.log") == 0 &&
        ::stat(stripped.c_str(), &info) == 0) {
        std::printf("\n== libzelconnector.so stripped: %lld bytes (%.1f KiB)\n", static_cast<long long>(info.st_size),
                    static_cast<double>(info.st_size) / 1024);
    } else {
        std::printf("\n== libzelconnector.so: strip failed\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zel-bench: the library's warm calls against raw libcurl, over mutual TLS to the platform simulator"};
    int calls = 300;
    int rttCalls = 30;
    int rttMs = 50;
    int callgrindCalls = 20;
    int parallelCallsPerThread = 20;
    bool skipCallgrind = false;
    std::string childPlan;
    std::string heapPlan;
    std::string profileDir;
    std::string heapBinary;
    std::string heapEmulator;
    bool skipStrace = false;
    app.add_option("--calls", calls, "Measured calls per operation and client on loopback")->capture_default_str();
    app.add_option("--rtt-calls", rttCalls, "Measured calls per operation and client behind the relay (0: skip)")
        ->capture_default_str();
    app.add_option("--rtt-ms", rttMs, "Round-trip time the relay adds")->capture_default_str();
    app.add_option("--callgrind-calls", callgrindCalls, "Calls counted under callgrind")->capture_default_str();
    app.add_flag("--no-callgrind", skipCallgrind, "Skip the callgrind runs");
    app.add_option("--parallel-calls", parallelCallsPerThread,
                   "Calls per thread from 1, 2, 4 and 8 threads behind the relay (0: skip)")
        ->capture_default_str();
    app.add_option("--profile-dir", profileDir,
                   "Keep the callgrind profiles in this directory (for callgrind_annotate)");
    app.add_option("--callgrind-child", childPlan, "Internal: one callgrind run");
    app.add_option("--heap-child", heapPlan, "Internal: one heap run");
    app.add_flag("--no-strace", skipStrace, "Skip the system call counts");
    app.add_option("--heap-binary", heapBinary,
                   "Also measure the heap of this build of zel-bench (for instance the armhf one)");
    app.add_option("--heap-emulator", heapEmulator, "Run --heap-binary through this program (qemu-arm)");
    // Returns from main on a parse error or on --help, before any work starts.
    CLI11_PARSE(app, argc, argv);

    try {
        // The internal options turn this process into a child of a callgrind, strace or heap run.
        // They are handled before any simulator starts, so the child uses the parent's simulator
        // through the paths in its plan.
        if (!childPlan.empty()) return callgrindChild(childPlan);
        if (!heapPlan.empty()) return heapChild(heapPlan);

        PlatformSim sim;
        const std::string workDir = sim.tempDir();
        // Warnings and errors only, into a file: the default level of a terminal.
        ::setenv("ZEL_LOG_FILE", (workDir + "/library.log").c_str(), 1);
        ::unsetenv("ZEL_LOG_LEVEL");

        std::vector<Network> networks;
        // Loopback always runs; the relay network runs only when --rtt-calls is positive.
        networks.push_back(Network{"loopback", 0, calls, nullptr, nullptr, "", {}});
        if (rttCalls > 0) {
            networks.push_back(Network{"round trip " + std::to_string(rttMs) + " ms (latency relay)",
                                       rttMs,
                                       rttCalls,
                                       nullptr,
                                       nullptr,
                                       "",
                                       {}});
        }
        std::printf("zel-bench: %s, libcurl %s\n", "platform simulator over mutual TLS",
                    curl_version_info(CURLVERSION_NOW)->version);
        for (size_t n = 0; n < networks.size(); ++n) {
            Network& network = networks[n];
            // Each network gets its own app directory, so its connect-to settings do not affect
            // the other network.
            network.appDir = sim.makeAppDir("bench-" + std::to_string(n));
            routeThroughRelays(sim, network);
            Outcome created;
            // One transaction is created first so that getTransactionById has an id to fetch. A
            // reply without an id leaves the id empty.
            createTransaction(MERCHANT, TRANSACTION, &created, network.appDir.c_str(), collect);
            require(created, "createTransaction");
            const std::string transactionId = Json::parse(created.message).value("id", "");
            const std::vector<Operation> ops = operations(transactionId);
            print(network, run(sim, network, ops));
            if (network.roundTripMs > 0 && parallelCallsPerThread > 0) {
                // ops[0] is getTransactionById. The threaded runs happen only behind the relay.
                parallelCalls(sim, network, ops[0], parallelCallsPerThread);
            }
            // Instruction counts and system-call counts run only on loopback, the first network.
            if (n == 0 && !skipCallgrind) {
                // mkdir's result is ignored, so a directory that already exists is accepted.
                if (!profileDir.empty()) ::mkdir(profileDir.c_str(), 0700);
                callgrind(sim, network, ops, transactionId, callgrindCalls, profileDir.empty() ? workDir : profileDir);
            }
            if (n == 0 && !skipStrace) {
                systemCalls(sim, network, ops, transactionId, callgrindCalls,
                            profileDir.empty() ? workDir : profileDir);
            }
            // Heap figures come from the last network, which is the relay network when it runs;
            // the threaded part relies on the relay's round trip to make its calls overlap.
            if (n + 1 == networks.size()) {
                heap(sim, network, transactionId, workDir, selfPath(), "", "x86-64");
                if (!heapBinary.empty()) heap(sim, network, transactionId, workDir, heapBinary, heapEmulator, "armhf");
            }
        }
        // ZEL_BENCH_LIBRARY must be defined when compiling. It names the library file to strip.
        printLibrarySize(ZEL_BENCH_LIBRARY, workDir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zel-bench: %s\n", e.what());
        return 1;
    }
}
