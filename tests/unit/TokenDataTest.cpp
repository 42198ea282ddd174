/*
 * Tests TokenData, the record of the token file: reading and writing its four members with a set
 * flag each, its constructors, isExpired with its 30-second margin and its check of the token's
 * characters, expiryTimeMs bounding lifetimes to thirty days, and the millisecond clock.
 * Time-dependent cases run through atOneInstant so that each probe sees a single clock value and
 * one-millisecond boundaries can be asserted exactly.
 */
#include "tarvex/zelconnector/models/TokenData.h"

#include "RecordCases.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <utility>

using tarvex::zelconnector::models::TokenData;

namespace {

// Checks the four IsSet flags in field order: access token, expiry, refresh token, client id.
void expectFlags(const TokenData& t, bool access, bool expiry, bool refresh, bool client) {
    EXPECT_EQ(access, t.accessTokenIsSet);
    EXPECT_EQ(expiry, t.expiryTimeMillisIsSet);
    EXPECT_EQ(refresh, t.refreshTokenIsSet);
    EXPECT_EQ(client, t.clientIdIsSet);
}

// Calls probe(now) until the wall clock stays within one millisecond across
// the call, so that a boundary of exactly one millisecond can be tested.
// Returns that instant and the probe's result.
template <class Probe>
auto atOneInstant(Probe probe) -> std::pair<long long, decltype(probe(0LL))> {
    // The helper gives up after 1000 tries and reports a failure rather than looping forever on a
    // busy machine.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const long long before = TokenData::getCurrentTimeMillis();
        auto result = probe(before);
        if (TokenData::getCurrentTimeMillis() == before) return {before, result};
    }
    ADD_FAILURE() << "the clock never stayed within one millisecond";
    // On failure the probe's result is value-initialized, so the caller's expectation still runs
    // against false or zero.
    return {0, decltype(probe(0LL))()};
}

}  // namespace

TEST(TokenData, MapsTheTokenFileMembers) {
    // Members are written back in field order and unknown ones such as x are dropped.
    // 9007199254740993 is 2^53+1, which no double holds exactly, so it must come through
    // unchanged.
    zeltest::checkRecordCases<TokenData>({
        {"all four members, in another order",
         R"({"clientId":"c-1","refreshToken":"r-1","expiryTimeMillis":1700000000123,"accessToken":"a-1","x":true})",
         [](const TokenData& t) {
             expectFlags(t, true, true, true, true);
             EXPECT_EQ("a-1", t.accessToken);
             EXPECT_EQ(1700000000123LL, t.expiryTimeMillis);
             EXPECT_EQ("r-1", t.refreshToken);
             EXPECT_EQ("c-1", t.clientId);
         },
         R"({"accessToken":"a-1","expiryTimeMillis":1700000000123,"refreshToken":"r-1","clientId":"c-1"})"},
        {"only the access token", R"({"accessToken":"a-1"})",
         [](const TokenData& t) {
             expectFlags(t, true, false, false, false);
             // An absent expiry reads as 0 with its flag clear.
             EXPECT_EQ(0, t.expiryTimeMillis);
         },
         R"({"accessToken":"a-1"})"},
        {"expiry needing all 64 bits", R"({"expiryTimeMillis":9007199254740993})",
         [](const TokenData& t) { EXPECT_EQ(9007199254740993LL, t.expiryTimeMillis); },
         R"({"expiryTimeMillis":9007199254740993})"},
        {"negative expiry", R"({"expiryTimeMillis":-5})", [](const TokenData& t) { EXPECT_EQ(-5, t.expiryTimeMillis); },
         R"({"expiryTimeMillis":-5})"},
        {"empty object", "{}", [](const TokenData& t) { expectFlags(t, false, false, false, false); }, "{}"},
    });
}

TEST(TokenData, ConstructorsSetValuesAndFlags) {
    TokenData empty;
    expectFlags(empty, false, false, false, false);
    EXPECT_EQ(0, empty.expiryTimeMillis);
    EXPECT_EQ("{}", empty.toStdString());

    TokenData full("a", 42, "r", "c");
    expectFlags(full, true, true, true, true);
    EXPECT_EQ(R"({"accessToken":"a","expiryTimeMillis":42,"refreshToken":"r","clientId":"c"})", full.toStdString());
}

TEST(TokenData, ExpiresWhenThirtySecondsOrLessRemain) {
    struct Case {
        long long offsetMs;
        bool expired;
    };
    // These offsets sit around the margin: with exactly 30000 ms left the token already counts as
    // expired, while at 30001 it does not.
    for (Case c : {Case{30000, true}, Case{30001, false}, Case{29999, true}, Case{0, true}, Case{-1, true},
                   Case{3600000, false}}) {
        SCOPED_TRACE(c.offsetMs);
        auto probe =
            atOneInstant([&](long long now) { return TokenData("a", now + c.offsetMs, "r", "c").isExpired(); });
        EXPECT_EQ(c.expired, probe.second);
    }
}

TEST(TokenData, ExpiryAtTheEdgesOfTheRangeIsSafe) {
    EXPECT_TRUE(TokenData().isExpired());  // expiry 0
    // LLONG_MIN, the earliest expiry a long long holds, counts as expired.
    EXPECT_TRUE(TokenData("a", LLONG_MIN, "r", "c").isExpired());
    // Further ahead than any lifetime the library accepts: stored by an
    // earlier version or damaged, so refreshed rather than trusted.
    EXPECT_TRUE(TokenData("a", LLONG_MAX, "r", "c").isExpired());
}

TEST(TokenData, TokensThatAreNoBearerTokenTextCountAsExpired) {
    // A CR LF, a space or a quote fails the character check, and such a token counts as expired
    // even an hour before its expiry.
    for (const char* token : {"a.b\r\nX-Forged: 1", "a b", "a\"b"}) {
        SCOPED_TRACE(token);
        auto probe = atOneInstant([&](long long now) { return TokenData(token, now + 3600000, "r", "c").isExpired(); });
        EXPECT_TRUE(probe.second);
    }
    // Every allowed punctuation character appears here, so this token stays valid.
    auto probe = atOneInstant(
        [&](long long now) { return TokenData("eyJ0.eyJ1-_~+/=.c2ln", now + 3600000, "r", "c").isExpired(); });
    EXPECT_FALSE(probe.second);
}

TEST(TokenData, ExpiryInstantIsNowPlusTheLifetime) {
    for (long long lifetime : {3600LL, 0LL, 1LL}) {
        SCOPED_TRACE(lifetime);
        auto probe = atOneInstant([&](long long) { return TokenData::expiryTimeMs(lifetime); });
        // For example, a lifetime of 3600 seconds gives the probe's instant plus 3600000 ms; the
        // instant is passed in unused because expiryTimeMs reads the clock itself.
        EXPECT_EQ(probe.first + lifetime * 1000, probe.second);
    }
}

// Lifetimes from the token service are taken as at most 30 days; zero or a
// negative lifetime gives a token that is expired at once.
TEST(TokenData, LifetimesAreBoundedToThirtyDays) {
    struct Case {
        long long expiresIn;
        long long lifetime;  // taken, in seconds
    };
    // This is 2592000 seconds, the upper bound for a lifetime.
    const long long thirtyDays = 30LL * 24 * 3600;
    for (Case c : {Case{2147483647LL, thirtyDays}, Case{thirtyDays + 1, thirtyDays}, Case{thirtyDays, thirtyDays},
                   Case{-1, 0}, Case{-2147483647LL, 0}}) {
        SCOPED_TRACE(c.expiresIn);
        auto probe = atOneInstant([&](long long) { return TokenData::expiryTimeMs(c.expiresIn); });
        EXPECT_EQ(probe.first + c.lifetime * 1000, probe.second);
        auto expired = atOneInstant(
            [&](long long) { return TokenData("a", TokenData::expiryTimeMs(c.expiresIn), "r", "c").isExpired(); });
        // A bounded lifetime of zero gives an expiry of now, which falls within the margin; thirty
        // days is far outside it.
        EXPECT_EQ(c.lifetime == 0, expired.second);
    }
}

TEST(TokenData, CurrentTimeIsTheWallClockInMilliseconds) {
    // time() has whole seconds, so the bounds are the start of the second before the call and the
    // last millisecond of the second after it.
    const long long before = static_cast<long long>(std::time(nullptr)) * 1000;
    const long long now = TokenData::getCurrentTimeMillis();
    const long long after = static_cast<long long>(std::time(nullptr)) * 1000 + 999;
    EXPECT_LE(before, now);
    EXPECT_GE(after, now);
}
