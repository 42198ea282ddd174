/*
 * Checks IdempotencyKey as a version 7 UUID: format packs a millisecond time, the version digit,
 * the variant bits and random bits into the 36-character text, and generate stamps the current
 * time. Three properties of generate are checked: keys from one process differ, the std::rand
 * sequence is left as seeded, and two forked processes get different random bits.
 */
#include "tarvex/zelconnector/call/IdempotencyKey.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

using tarvex::zelconnector::IdempotencyKey;

namespace {

// A lowercase version 7 UUID: the third group starts with 7 and the fourth with one of 8, 9, a or
// b, the variant.
const std::regex VERSION7("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// Wall-clock milliseconds since the epoch, the same scale as the time in a key.
std::uint64_t nowMillis() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_usec) / 1000;
}

TEST(IdempotencyKey, LayoutPlacesTimeVersionVariantAndRandomBits) {
    const struct {
        std::uint64_t ms;
        std::uint16_t a;
        std::uint16_t b;
        std::uint64_t c;
        const char* key;
    } cases[] = {
        {0, 0, 0, 0, "00000000-0000-7000-8000-000000000000"},
        {0x0123456789ABULL, 0xFFFF, 0xFFFF, 0xFFFFFFFFFFFFFFFFULL, "01234567-89ab-7fff-bfff-ffffffffffff"},
        {0xFFFF0123456789ABULL, 0x1ABC, 0x4123, 0x0000DEADBEEF0001ULL, "01234567-89ab-7abc-8123-deadbeef0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdempotencyKey::format(c.ms, c.a, c.b, c.c), c.key);
    }
}

TEST(IdempotencyKey, GeneratedKeyCarriesTheCurrentTime) {
    const std::uint64_t before = nowMillis();
    const std::string key = IdempotencyKey::generate();
    const std::uint64_t after = nowMillis();
    ASSERT_TRUE(std::regex_match(key, VERSION7)) << key;
    // The first two groups, without the dash, are the 12 hex digits of the 48-bit time.
    const std::uint64_t ms = std::stoull(key.substr(0, 8) + key.substr(9, 4), nullptr, 16);
    // Both bounds are cut to 48 bits to match what the key can hold.
    EXPECT_GE(ms, before & 0xFFFFFFFFFFFFULL);
    EXPECT_LE(ms, after & 0xFFFFFFFFFFFFULL);
    EXPECT_NE(key, IdempotencyKey::generate());
}

TEST(IdempotencyKey, LeavesTheApplicationsRandSequenceAlone) {
    std::srand(4242);
    const int first = std::rand();
    const int second = std::rand();
    // Reseeding replays the sequence, so the two generate calls must not draw from it or reseed it
    // for the next draw to be second.
    std::srand(4242);
    const int replayFirst = std::rand();
    IdempotencyKey::generate();
    IdempotencyKey::generate();
    EXPECT_EQ(replayFirst, first);
    EXPECT_EQ(std::rand(), second);
}

// Processes started from the same state (forked, default rand seed) and
// creating their first key at once must not produce the same random bits.
TEST(IdempotencyKey, FirstKeysOfTwoProcessesDiffer) {
    // One pipe per child, so each key is read from a known child.
    int fds[2][2];
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(fds[i]), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            const std::string key = IdempotencyKey::generate();
            ssize_t written = write(fds[i][1], key.data(), key.size());
            // The exit status tells whether the whole key went through the pipe.
            _exit(written == static_cast<ssize_t>(key.size()) ? 0 : 1);
        }
        close(fds[i][1]);
    }
    std::string keys[2];
    for (int i = 0; i < 2; ++i) {
        char buffer[64] = {};
        ssize_t n = read(fds[i][0], buffer, sizeof(buffer));
        close(fds[i][0]);
        int status = 0;
        waitpid(children[i], &status, 0);
        ASSERT_EQ(n, 36);
        keys[i] = std::string(buffer, 36);
        ASSERT_TRUE(std::regex_match(keys[i], VERSION7)) << keys[i];
    }
    // From index 14 on, past the time, which both children may share within one millisecond.
    EXPECT_NE(keys[0].substr(14), keys[1].substr(14));
}

}  // namespace
