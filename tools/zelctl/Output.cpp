/*
 * Prints call results. Whether to pretty-print is decided once, at construction. `report` turns a
 * CallResult into output on standard output or standard error and into the process exit status.
 * `printJson` is the one place where text is reformatted or passed through.
 */
#include "Output.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>

// Pretty output needs both: no --raw, and standard output a terminal.
Output::Output(bool raw) : pretty_(!raw && ::isatty(STDOUT_FILENO) == 1) {}

void Output::printJson(const std::string& text, bool toError) const {
    std::ostream& out = toError ? std::cerr : std::cout;
    if (pretty_) {
        // Text that is not JSON falls through and is printed as received.
        auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) {
            out << parsed.dump(2) << "\n";
            return;
        }
    }
    out << text;
    if (text.empty() || text.back() != '\n') out << "\n";
    out.flush();
}

int Output::report(const char* function, const CallResult& result) const {
    // A callback count other than one fails with status 1, whatever code was recorded.
    if (result.calls() != 1) {
        std::cerr << "zelctl: " << function << " called its callback " << result.calls() << " times\n";
        return 1;
    }
    if (result.ok()) {
        if (!result.message().empty()) {
            printJson(result.message());
        } else if (pretty_) {
            std::cout << "OK\n";
        }
        return 0;
    }
    std::cerr << "zelctl: " << function << " failed: " << static_cast<int>(result.code()) << " "
              << errorCodeName(result.code()) << "\n";
    printJson(result.message(), true);
    // The exit status is the library's numeric result code.
    return static_cast<int>(result.code());
}
