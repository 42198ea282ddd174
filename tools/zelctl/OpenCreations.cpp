/*
 * Lists the creation journal's entries for the application path from ZEL_TMP/p720_creations.json
 * as a table, optionally for one merchant only. Entries outside the retention window, counted
 * either way from now, are left out. A missing journal lists nothing and returns 0. A journal that
 * is not a JSON object returns 1.
 */
#include "OpenCreations.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {

using Json = nlohmann::json;

long long nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

OpenCreations::OpenCreations(std::string path, std::string merchant)
    : path_(std::move(path)), merchant_(std::move(merchant)) {}

// Integer division truncates: 59999 ms gives "59 s", 3725000 ms gives 3725 s, which prints as "1 h
// 2 min".
std::string OpenCreations::age(long long millis) {
    const long long seconds = millis / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

int OpenCreations::run() const {
    const std::string file = path_ + "/ZEL_TMP/p720_creations.json";
    std::ifstream in(file);
    Json journal = Json::object();
    // A missing file keeps the empty object. Only a file that exists but does not parse to an
    // object is an error.
    if (in) {
        journal = Json::parse(in, nullptr, false);
        if (journal.is_discarded() || !journal.is_object()) {
            static_cast<void>(std::fprintf(stderr, "zelctl: %s cannot be read\n", file.c_str()));
            return 1;
        }
    }
    // A missing or non-array "entries" yields a null JSON value, which iterates zero times.
    const Json entries = journal.contains("entries") && journal["entries"].is_array() ? journal["entries"] : Json();
    const long long now = nowMillis();
    int shown = 0;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        const std::string merchant = entry.value("merchant", "");
        const long long age = now - entry.value("firstSent", 0LL);
        // A missing firstSent reads as 0, which makes the age huge, so the entry is skipped. A
        // firstSent in the future within a day (the clock set back) is shown with age 0.
        if ((!merchant_.empty() && merchant != merchant_) || age >= RETENTION_MS || -age >= RETENTION_MS) continue;
        // The header is printed once, just before the first row that passes the filter.
        if (shown++ == 0) std::printf("%-36s  %-14s  %s\n", "merchant", "age", "idempotency key");
        std::printf("%-36s  %-14s  %s\n", merchant.c_str(), OpenCreations::age(age < 0 ? 0 : age).c_str(),
                    entry.value("key", "").c_str());
    }
    if (shown == 0) std::printf("no open creations\n");
    // The exit status also reports a failed write to standard output.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
