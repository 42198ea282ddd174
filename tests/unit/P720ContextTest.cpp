/*
 * Tests for P720Context: the UUID shape check, how getInstance keeps a context per application
 * path and replaces it when another path is given, and how the environment is read from
 * P720Parameters.json when a context is built. getInstance with a path compares it as exact text
 * with the current context's path, and getInstance without arguments returns the context made
 * last. The environment chosen at build time decides the host that getAuthBase and getApiBase put
 * into their addresses.
 */
#include "tarvex/zelconnector/P720Context.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>

using tarvex::zelconnector::P720Context;
using zeltest::ScratchDir;

// Each invalid text breaks one rule of the 8-4-4-4-12 hex layout: length 35 or 37, a wrong
// separator, a non-hex digit, a shifted dash, a brace or a trailing space. The nil value and both
// letter cases pass, so no version digit is required.
TEST(P720Context, IsValidUUIDChecksLayoutAndDigits) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {"ABCDEF01-2345-6789-ABCD-EF0123456789", true},
        {"abcdef01-2345-6789-abcd-ef0123456789", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {nullptr, false},
        {"", false},
        {"123e4567-e89b-12d3-a456-42661417400", false},    // 35
        {"123e4567-e89b-12d3-a456-4266141740000", false},  // 37
        {"123e4567xe89b-12d3-a456-426614174000", false},
        {"123e4567-e89b-12d3-a456-42661417400g", false},
        {"123e4567-e89b-12d3-a456_426614174000", false},
        {"123e45670e89b-12d3-a456-42661417400", false},  // dash moved
        {"123e4567-e89b-12d3-a456-4266141740-0", false},
        {"{23e4567-e89b-12d3-a456-426614174000", false},
        {"123e4567-e89b-12d3-a456-42661417400 ", false},
    };
    // nullptr cannot be streamed as a char pointer, so the failing case is printed as null
    // instead.
    for (const auto& c : cases) EXPECT_EQ(c.valid, P720Context::isValidUUID(c.text)) << (c.text ? c.text : "null");
}

// After the second path is given, the pointer a is no longer compared, since the context it points
// to has been replaced.
TEST(P720Context, SamePathReusesAndAnotherPathReplaces) {
    ScratchDir first, second;
    P720Context* a = P720Context::getInstance(first.path());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, P720Context::getInstance(first.path()));
    EXPECT_EQ(a, P720Context::getInstance());
    // applicationPath holds the path text exactly as it was passed in.
    EXPECT_EQ(first.path(), a->applicationPath);

    P720Context* b = P720Context::getInstance(second.path());
    EXPECT_EQ(second.path(), b->applicationPath);
    EXPECT_EQ(b, P720Context::getInstance());
    // The parameters file sits directly inside the application path, joined with a single slash.
    EXPECT_EQ(second.path() + "/P720Parameters.json", b->config.getConfigurationFile());

    // Exact text comparison: a trailing slash names another context.
    P720Context* c = P720Context::getInstance(second.path() + "/");
    EXPECT_EQ(second.path() + "/", c->applicationPath);
}

// An empty parameters file sets no environment, so the context falls back to int.
TEST(P720Context, CreatesTheParametersFileAndDefaultsToInt) {
    ScratchDir dir;
    const std::string app = dir / "app";
    P720Context* context = P720Context::getInstance(app);
    EXPECT_EQ("", zeltest::readFile(app + "/P720Parameters.json"));
    EXPECT_EQ("int", context->environment);
    // ZEL_SERVICE_DOMAIN is a macro joined in by string-literal concatenation. The auth base
    // carries port 9021 and the device-authentication path, while getApiBase appends its argument
    // after the environment's API host.
    EXPECT_EQ("https://auth.int." ZEL_SERVICE_DOMAIN ":9021/device-authentication", context->getAuthBase());
    EXPECT_EQ("https://api.int." ZEL_SERVICE_DOMAIN "/transaction", context->getApiBase("/transaction"));
}

// Rewriting the file does not change a live context. Only a newly built context reads it again,
// and one is built here only after getInstance has been called with another path.
TEST(P720Context, EnvironmentIsReadOnceWhenTheContextIsBuilt) {
    ScratchDir dir, other;
    zeltest::writeFile(dir / "P720Parameters.json", R"({"zelEnvironment":"dev"})");
    P720Context* context = P720Context::getInstance(dir.path());
    EXPECT_EQ("dev", context->environment);
    EXPECT_EQ("https://auth.dev." ZEL_SERVICE_DOMAIN ":9021/device-authentication", context->getAuthBase());
    EXPECT_EQ("https://api.dev." ZEL_SERVICE_DOMAIN "/configuration", context->getApiBase("/configuration"));

    zeltest::writeFile(dir / "P720Parameters.json", R"({"zelEnvironment":"prod"})");
    EXPECT_EQ("dev", P720Context::getInstance(dir.path())->environment);

    // Switching to the other path discards the context for dir, so the next getInstance(dir)
    // builds a fresh one and reads prod.
    P720Context::getInstance(other.path());
    EXPECT_EQ("prod", P720Context::getInstance(dir.path())->environment);
}
