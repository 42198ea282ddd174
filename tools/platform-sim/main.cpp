// zel-platform-sim: the project's own stand-in for the payment platform.
#include "Pki.h"
#include "Simulator.h"

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

// Signals are taken by one thread with sigwait, so they must be blocked in all others.
sigset_t stopSignals() {
    // A fresh set of the three stop signals: SIGINT, SIGTERM and SIGHUP.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Either creates the PKI and exits, or runs the simulator until a stop signal or the end of
// standard input, then stops it with a bounded wait.
int runSimulator(int argc, char** argv) {
    zelsim::SimOptions options;
    bool genPkiOnly = false;
    bool watchStdin = false;

    CLI::App app{
        "zel-platform-sim: an in-memory simulator of the payment platform's device authentication,\n"
        "service configuration, transactions and digital receipt services, served over HTTPS with\n"
        "mutual TLS on 127.0.0.1, plus a plain-HTTP control API. After start it prints one line\n"
        "{\"api\":PORT,\"auth\":PORT,\"control\":PORT} on standard output."};
    app.add_option("--pki", options.pkiDir,
                   "Directory of the throw-away PKI (created when missing); DIR/platform is the\n"
                   "platform directory to use as ZEL_PLATFORM_DIR")
        ->required();
    app.add_option("--env", options.environment, "Environment name of the service hosts")->capture_default_str();
    app.add_option("--domain", options.domain, "Domain of the service hosts")->capture_default_str();
    app.add_option("--api-port", options.apiPort, "Port of the API host (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--auth-port", options.authPort, "Port of the device-authentication host (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--control-port", options.controlPort, "Port of the plain-HTTP control host (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--delay-ms", options.delayMs, "Milliseconds added to every reply of the service hosts")
        ->check(CLI::Range(0, 3600000))
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Worker threads per host (one per open connection)")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_option("--keep-alive", options.keepAliveSeconds, "Seconds an idle connection is kept open")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.add_option("--max-records", options.maxRecords, "Recorded requests kept for /control/requests (0: all)")
        ->capture_default_str();
    app.add_flag("--gen-pki-only", genPkiOnly, "Create the PKI and the platform directory, then exit");
    app.add_flag("--watch-stdin", watchStdin, "Stop when standard input reaches its end (for test harnesses)");
    app.add_flag("-v,--verbose", options.verbose, "Log every request on standard error");
    // CLI11_PARSE returns from this function with CLI11's exit status on --help or on a parse
    // error.
    CLI11_PARSE(app, argc, argv);

    // Cannot fail: SIGPIPE is a valid signal that may be ignored.
    static_cast<void>(::signal(SIGPIPE, SIG_IGN));
    try {
        // Prints one JSON line with the PKI and platform directories and returns before any signal
        // or simulator setup.
        if (genPkiOnly) {
            zelsim::Pki pki(options.pkiDir, options.environment, options.domain);
            pki.ensure();
            std::cout << "{\"pki\":\"" << pki.dir() << "\",\"platform\":\"" << pki.platformDir() << "\"}" << std::endl;
            return 0;
        }

        sigset_t signals = stopSignals();
        // Blocked before the Simulator starts, so every thread it creates inherits the mask. A
        // stop signal then reaches only the sigwait thread instead of killing the process with its
        // default action.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        zelsim::Simulator simulator(options);
        simulator.start();
        // Printed only after start, so a harness reading standard output sees the real ports when
        // 0 asked for free ones. The flush keeps the line from sitting in a pipe buffer.
        std::cout << simulator.portsLine() << std::endl;
        std::cout.flush();

        // The detached thread holds a reference to `simulator`. The process ends through _exit
        // while `simulator` is still in scope, so the reference stays valid.
        std::thread([&simulator, signals] {
            int received = 0;
            sigwait(&signals, &received);
            simulator.requestStop();
        }).detach();
        if (watchStdin) {
            // Input is read and discarded. An interrupted read is retried, while end of input or
            // any other read error requests the stop.
            std::thread([&simulator] {
                char buf[256];
                while (true) {
                    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                    if (n == 0 || (n < 0 && errno != EINTR)) break;
                }
                simulator.requestStop();
            }).detach();
        }

        // Returns once either the signal thread or the stdin thread has called requestStop.
        simulator.waitForStopRequest();
        // Idle kept-alive connections can hold workers for a while; give the orderly stop a
        // short time, then leave: all state is in memory.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // stop runs on a detached thread so the main thread can give up after the wait. The locals
        // it touches are never destroyed, because _exit ends the process without unwinding.
        std::thread([&] {
            simulator.stop();
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(m);
        // Waits at most 2 s, returning early once stop has finished. stdio is flushed by hand
        // because _exit skips it, and the Simulator's destructor never runs.
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
        // Nothing is left to report a failed flush to.
        static_cast<void>(std::fflush(nullptr));
        ::_exit(0);
    } catch (const std::exception& e) {
        // Failures from creating the PKI or starting the simulator end the run with status 1.
        std::cerr << "zel-platform-sim: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace

// Exceptions from runSimulator, including those thrown before its own try block, are reported and
// turned into status 1.
int main(int argc, char** argv) {
    // Setting up the command line can fail too (out of memory): no exception leaves main.
    try {
        return runSimulator(argc, argv);
    } catch (const std::exception& e) {
        static_cast<void>(std::fprintf(stderr, "zel-platform-sim: %s\n", e.what()));
    } catch (...) {
        static_cast<void>(std::fputs("zel-platform-sim: unknown failure\n", stderr));
    }
    return 1;
}
