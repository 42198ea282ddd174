/*
 * Starts the platform simulator as a child process and wraps its services. The constructor makes a
 * temporary directory, and start() spawns the simulator with two pipes. The read end of the stdout
 * pipe is read once for a one-line JSON port report and then closed. The write end of the stdin
 * pipe is kept open, because closing it makes the simulator exit. Control calls go over plain HTTP
 * to the control port. A harvest callback registered with SecretScan, and run again before stop()
 * and reset(), copies the tokens the simulator has issued into the secret scan.
 */
#include "PlatformSim.h"

#include "SecretScan.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawn so the simulator inherits this process's current environment, including
// variables set with setenv earlier.
extern char** environ;

namespace zeltest {
namespace {

#ifndef ZEL_TEST_SIM_BINARY
#  define ZEL_TEST_SIM_BINARY "zel-platform-sim"
#endif
#ifndef ZEL_SERVICE_DOMAIN_TEXT
#  define ZEL_SERVICE_DOMAIN_TEXT "zel.tarvex.cloud"
#endif

// An empty ZEL_TEST_SIM_BINARY counts as unset and falls back to the compile-time default.
std::string simBinary() {
    const char* fromEnv = std::getenv("ZEL_TEST_SIM_BINARY");
    return fromEnv && *fromEnv ? fromEnv : ZEL_TEST_SIM_BINARY;
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zel-sim-XXXXXX";
    if (!::mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return pattern;
}

// Reads one line from `fd` within `timeoutMs`; false on end of stream or time-out.
bool readLine(int fd, std::string& line, int timeoutMs) {
    // The deadline is fixed once, so the whole line must arrive within timeoutMs, not each byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the simulator closed its stdout before finishing the line; the partial
        // text stays in `line` for the caller's error message.
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

}  // namespace

PlatformSim::PlatformSim() : PlatformSim(Options()) {}

PlatformSim::PlatformSim(Options options) : environment_(options.environment) {
    tempDir_ = makeTempDir();
    try {
        start(options);
    } catch (...) {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(tempDir_, ignored);
        throw;
    }
}

PlatformSim::~PlatformSim() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(tempDir_, ignored);
}

void PlatformSim::start(const Options& options) {
    pkiDir_ = options.pkiDir;
#ifdef ZEL_TEST_PKI_DIR
    // The build's shared PKI is used only when the options name no directory.
    if (pkiDir_.empty()) pkiDir_ = ZEL_TEST_PKI_DIR;
#endif
    if (pkiDir_.empty()) pkiDir_ = tempDir_ + "/pki";

    // --watch-stdin pairs with keeping stdinFd_ open until stop(); any extra arguments come last.
    std::vector<std::string> args = {
        simBinary(),    "--pki", pkiDir_, "--env", options.environment, "--domain", ZEL_SERVICE_DOMAIN_TEXT,
        "--watch-stdin"};
    if (options.delayMs > 0) {
        args.push_back("--delay-ms");
        args.push_back(std::to_string(options.delayMs));
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must stay alive until posix_spawn returns.
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    // With O_CLOEXEC, the child keeps only the copies that dup2 places on 0 and 1, and other
    // processes spawned later do not inherit the stdin write end.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    // stdinFd_ is already set on failure; the constructor's catch closes it through stop().
    if (rc != 0) {
        pid_ = -1;
        ::close(out[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }

    std::string line;
    const bool got = readLine(out[0], line, 60000);
    ::close(out[0]);
    // Parsing without exceptions yields a discarded value on bad text, and a time-out yields null;
    // the check below rejects both because neither is an object.
    const nlohmann::json ports = got ? nlohmann::json::parse(line, nullptr, false) : nlohmann::json();
    if (!ports.is_object() || !ports.contains("api")) {
        throw std::runtime_error("the simulator did not report its ports (" + args[0] + "): " + line);
    }
    apiPort_ = ports["api"].get<int>();
    authPort_ = ports["auth"].get<int>();
    controlPort_ = ports["control"].get<int>();
    if (options.setPlatformEnv) ::setenv("ZEL_PLATFORM_DIR", platformDir().c_str(), 1);
    // Body lines of the client key become secrets, so a key that shows up in the log fails the
    // run.
    SecretScan::rememberKeyFile(clientKeyFile());
    // The callback captures `this`; stop() unwatches it before the object goes away.
    secretScanId_ = SecretScan::watch([this] { harvestSecrets(); });
}

void PlatformSim::harvestSecrets() {
    if (pid_ <= 0 || stdinFd_ < 0) return;
    try {
        SecretScan::rememberIssued(state());
    } catch (const std::exception&) {
        // A simulator that no longer answers has nothing more to tell.
    }
}

void PlatformSim::stop() {
    // Harvest first: once stdin is closed the simulator exits, and its issued tokens can no longer
    // be read.
    harvestSecrets();
    if (secretScanId_ != 0) {
        SecretScan::unwatch(secretScanId_);
        secretScanId_ = 0;
    }
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);  // the simulator stops at the end of its standard input
        stdinFd_ = -1;
    }
    // pid_ <= 0 covers both "never started" and "already stopped", so calling stop() twice is
    // harmless.
    if (pid_ <= 0) return;
    // Polls with WNOHANG every 5 ms for up to 5 s, then kills and reaps the process with a
    // blocking wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // A waitpid error other than EINTR, such as no such child, leaves nothing to wait for.
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

std::string PlatformSim::apiHost() const { return "api." + environment_ + "." + ZEL_SERVICE_DOMAIN_TEXT; }
std::string PlatformSim::authHost() const { return "auth." + environment_ + "." + ZEL_SERVICE_DOMAIN_TEXT; }
std::string PlatformSim::apiBaseUrl() const { return "https://" + apiHost(); }
std::string PlatformSim::authBaseUrl() const { return "https://" + authHost() + ":9021/device-authentication"; }

std::vector<std::string> PlatformSim::connectTo() const {
    return {apiHost() + ":443:127.0.0.1:" + std::to_string(apiPort_),
            authHost() + ":9021:127.0.0.1:" + std::to_string(authPort_)};
}

std::string PlatformSim::makeAppDir(const std::string& name) {
    // An empty name gives app-1, app-2 and so on, counted per object. An existing directory is
    // reused (EEXIST is accepted), and its parameters file is overwritten.
    const std::string dir = tempDir_ + "/" + (name.empty() ? "app-" + std::to_string(++appDirs_) : name);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
    }
    nlohmann::json params;
    params["zelEnvironment"] = environment_;
    params["connectTo"] = connectTo();
    std::ofstream file(dir + "/P720Parameters.json", std::ios::trunc);
    file << params.dump(2) << "\n";
    // The stream state after the write catches both a failed open and a failed write.
    if (!file) throw std::runtime_error("cannot write the parameters file in " + dir);
    return dir;
}

HttpCall PlatformSim::call(const std::string& method, const std::string& host, const std::string& path) const {
    HttpCall c;
    c.method = method;
    // Any host other than "auth" goes to the API base URL.
    c.url = (host == "auth" ? authBaseUrl() : apiBaseUrl()) + path;
    c.connectTo = connectTo();
    c.caFile = caFile();
    c.certFile = clientCertFile();
    c.keyFile = clientKeyFile();
    return c;
}

nlohmann::json PlatformSim::control(const std::string& method, const std::string& path, const std::string& body) {
    HttpCall c;
    c.method = method;
    c.url = "http://127.0.0.1:" + std::to_string(controlPort_) + path;
    c.body = body;
    // Only POST carries the body; GET and DELETE send none.
    c.sendBody = method == "POST";
    c.headers = {"Content-Type: application/json"};
    const HttpResult r = TestHttpClient::perform(c);
    // A transport failure and a non-2xx status both throw. The message carries the status and body
    // when a response arrived, and the transport error otherwise.
    if (!r.ok() || r.status < 200 || r.status > 299) {
        throw std::runtime_error("control " + method + " " + path +
                                 " failed: " + (r.ok() ? std::to_string(r.status) + " " + r.body : r.error));
    }
    return r.json();
}

nlohmann::json PlatformSim::script(const nlohmann::json& reply) {
    return control("POST", "/control/script", reply.dump());
}

nlohmann::json PlatformSim::requests(const std::string& host, uint64_t since) {
    std::string path = "/control/requests?since=" + std::to_string(since);
    if (!host.empty()) path += "&host=" + host;
    return control("GET", path);
}

void PlatformSim::clearRequests() { control("DELETE", "/control/requests"); }
void PlatformSim::reset() {
    // Harvest before resetting, because the reset forgets the tokens issued so far.
    harvestSecrets();
    control("POST", "/control/reset", "{}");
}
nlohmann::json PlatformSim::config(const nlohmann::json& settings) {
    return control("POST", "/control/config", settings.dump());
}
nlohmann::json PlatformSim::state() { return control("GET", "/control/state"); }

bool PlatformSim::waitHeld(std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each check is a full state request that compares the length of the "held" array with
    // `count`.
    while (state()["held"].size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::size_t PlatformSim::release(uint64_t scriptId) {
    return control("POST", "/control/release", nlohmann::json{{"id", scriptId}}.dump())["released"].get<std::size_t>();
}

}  // namespace zeltest
