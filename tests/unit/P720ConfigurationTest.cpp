/*
 * Tests the configuration that keeps an environment name and a proxy record in a JSON file inside
 * an owner-only directory. Each setter reads the file, changes only its own keys and writes it
 * back. Content that is empty, unparsable or not an object reads as defaults and is replaced whole
 * on the next write. Host text moves by pointer: the caller frees what getProxySettings returns,
 * and setProxySettings takes over what it receives.
 */
#include "tarvex/zelconnector/P720Configuration.h"

#include "LogCapture.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720ConfigurationParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tarvex::zelconnector::P720Configuration;
using tarvex::zelconnector::P720ConfigurationParameters;
using zeltest::ScratchDir;

namespace {

// Matches the name the configuration builds under its directory, as getConfigurationFile confirms.
const char* const FILE_NAME = "P720Parameters.json";

// A record filled the way callers fill one.
ProxySettings record(const char* host, int port, ProxyType type) {
    // The fields are host, hostLength, port and type in that order. The length passed is 0 for a
    // null host, so strlen is never given a null pointer.
    ProxySettings settings{nullptr, 0, 0, DIRECT};
    initProxySettings(&settings, host, host != nullptr ? std::strlen(host) : 0, port, type);
    return settings;
}

}  // namespace

TEST(P720ConfigurationParameters, StartsWithDefaults) {
    P720ConfigurationParameters parameters;
    EXPECT_EQ("int", P720ConfigurationParameters::ZEL_ENVIRONMENT_DEFAULT_VALUE);
    EXPECT_EQ("int", parameters.zelEnvironment);
    EXPECT_EQ(nullptr, parameters.proxySettings.host);
    EXPECT_EQ(0u, parameters.proxySettings.hostLength);
    EXPECT_EQ(0, parameters.proxySettings.port);
    EXPECT_EQ(DIRECT, parameters.proxySettings.type);
    // A null host is written as an empty string.
    EXPECT_EQ(R"({"zelEnvironment":"int","proxySettings":{"host":"","port":0,"type":0}})", parameters.toStdString());
}

TEST(P720ConfigurationParameters, CopiesOwnTheirHostText) {
    P720ConfigurationParameters original;
    original.initFromStdString(R"({"zelEnvironment":"dev","proxySettings":{"host":"proxy","port":1,"type":2}})");
    P720ConfigurationParameters copy(original);
    P720ConfigurationParameters assigned;
    assigned = original;
    // Re-reading the original replaces its host. The checks below therefore show that the copy and
    // the assigned record hold their own host text rather than the original's pointer.
    original.initFromStdString(R"({"proxySettings":{"host":"other"}})");
    for (const auto* p : {&copy, &assigned}) {
        ASSERT_NE(nullptr, p->proxySettings.host);
        EXPECT_STREQ("proxy", p->proxySettings.host);
        EXPECT_NE(original.proxySettings.host, p->proxySettings.host);
        EXPECT_EQ("dev", p->zelEnvironment);
    }
}

TEST(P720Configuration, ReadsEnvironmentAndProxyFromTheFile) {
    // An empty stored host reads back as a null pointer with length 0. A proxy member that is not
    // an object is ignored while other keys are still read, and a file that does not parse or is
    // not an object gives the defaults.
    const struct {
        std::string content;
        std::string environment;
        const char* host;  // nullptr: none
        int port;
        int type;
    } cases[] = {
        {"", "int", nullptr, 0, 0},
        {"{}", "int", nullptr, 0, 0},
        {R"({"zelEnvironment":"dev"})", "dev", nullptr, 0, 0},
        {R"({"proxySettings":{"host":"proxy.local","port":3128,"type":1}})", "int", "proxy.local", 3128, 1},
        {R"({"proxySettings":{"host":"","port":8080,"type":2}})", "int", nullptr, 8080, 2},
        {R"({"proxySettings":{"host":"h"}})", "int", "h", 0, 0},
        {R"({"proxySettings":{"port":-1,"type":7}})", "int", nullptr, -1, 7},  // type kept as read
        {R"({"proxySettings":"text","zelEnvironment":"qa"})", "qa", nullptr, 0, 0},
        {R"({"proxySettings":{"host":"h","port":1,"type":1})", "int", nullptr, 0, 0},  // does not parse
        {R"(["zelEnvironment","dev"])", "int", nullptr, 0, 0},                         // not an object
        {"null", "int", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        zeltest::writeFile(dir / FILE_NAME, c.content);
        P720Configuration configuration(dir.path());
        EXPECT_EQ(c.environment, configuration.getZelEnvironment()) << c.content;
        ProxySettings settings = configuration.getProxySettings();
        if (c.host == nullptr) {
            EXPECT_EQ(nullptr, settings.host) << c.content;
            EXPECT_EQ(0u, settings.hostLength) << c.content;
        } else {
            ASSERT_NE(nullptr, settings.host) << c.content;
            EXPECT_STREQ(c.host, settings.host);
            EXPECT_EQ(std::strlen(c.host), settings.hostLength);
        }
        EXPECT_EQ(c.port, settings.port) << c.content;
        EXPECT_EQ(c.type, static_cast<int>(settings.type)) << c.content;
        // Each record returned by getProxySettings is freed by the caller.
        freeProxySettings(&settings);
    }
}

TEST(P720Configuration, SetProxySettingsRewritesOnlyItsOwnKeys) {
    // Only host, port and type inside "proxySettings" change. Other members, their order and
    // unknown proxy members such as "extra" all stay. A proxy member of the wrong type is replaced
    // at the position where it stood.
    const std::string fresh = R"({"zelEnvironment":"int","proxySettings":{"host":"p.example","port":3128,"type":1}})";
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"", fresh},
        {"{}", fresh},
        {"{{{ not json", fresh},  // replaced whole
        {"[1,2]", fresh},
        {R"({"other":{"x":[1,2]},"connectTo":["a:443:127.0.0.1:8443"],"zelEnvironment":"dev",)"
         R"("proxySettings":{"extra":true,"host":"old","port":1,"type":2},"last":null})",
         R"({"other":{"x":[1,2]},"connectTo":["a:443:127.0.0.1:8443"],"zelEnvironment":"dev",)"
         R"("proxySettings":{"extra":true,"host":"p.example","port":3128,"type":1},"last":null})"},
        {R"({"proxySettings":"junk","zelEnvironment":"qa"})",
         R"({"proxySettings":{"host":"p.example","port":3128,"type":1},"zelEnvironment":"qa"})"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        zeltest::writeFile(dir / FILE_NAME, c.before);
        P720Configuration configuration(dir.path());
        ProxySettings settings = record("p.example", 3128, HTTP);
        configuration.setProxySettings(&settings);
        EXPECT_EQ(c.after, zeltest::readFile(dir / FILE_NAME)) << c.before;
        // setProxySettings takes over the host: the caller's pointer is cleared and its length set
        // to 0, while port and type stay as passed.
        EXPECT_EQ(nullptr, settings.host);
        EXPECT_EQ(0u, settings.hostLength);
        EXPECT_EQ(3128, settings.port);
        EXPECT_EQ(HTTP, settings.type);
    }
}

TEST(P720Configuration, StoredEmptyHostReadsBackAsNone) {
    ScratchDir dir;
    P720Configuration configuration(dir.path());
    ProxySettings none = record(nullptr, 8080, SOCKS);
    // A record with no host is stored as "" together with its port and type, and this first write
    // also adds the default environment.
    configuration.setProxySettings(&none);
    EXPECT_EQ(R"({"zelEnvironment":"int","proxySettings":{"host":"","port":8080,"type":2}})",
              zeltest::readFile(dir / FILE_NAME));
    ProxySettings back = configuration.getProxySettings();
    EXPECT_EQ(nullptr, back.host);
    EXPECT_EQ(0u, back.hostLength);
    EXPECT_EQ(8080, back.port);
    EXPECT_EQ(SOCKS, back.type);
}

TEST(P720Configuration, SetZelEnvironmentKeepsTheProxyAndOtherKeys) {
    ScratchDir dir;
    zeltest::writeFile(dir / FILE_NAME, R"({"a":1,"proxySettings":{"host":"h","port":2,"type":1}})");
    P720Configuration configuration(dir.path());
    // An absent environment key is appended after the existing members, and the proxy member is
    // kept as it was.
    configuration.setZelEnvironment("prod");
    EXPECT_EQ(R"({"a":1,"proxySettings":{"host":"h","port":2,"type":1},"zelEnvironment":"prod"})",
              zeltest::readFile(dir / FILE_NAME));
    EXPECT_EQ("prod", configuration.getZelEnvironment());
}

TEST(P720Configuration, NullRecordIsLoggedAndIgnored) {
    ScratchDir dir;
    zeltest::writeFile(dir / FILE_NAME, R"({"zelEnvironment":"dev"})");
    zeltest::LogCapture log;
    // A null record is reported at level 3 under the method's name, and the file is not rewritten.
    P720Configuration(dir.path()).setProxySettings(nullptr);
    EXPECT_TRUE(log.contains(3, "setProxySettings"));
    EXPECT_EQ(R"({"zelEnvironment":"dev"})", zeltest::readFile(dir / FILE_NAME));
}

TEST(P720Configuration, CreatesOwnerOnlyDirectoryAndFileWhateverTheMask) {
    ScratchDir dir;
    // With a zero mask, modes taken from the mask alone would be wider, so 0700 and 0600 show that
    // the code sets these modes itself.
    zeltest::ScopedUmask noMask(0);
    const std::string app = dir / "app";
    P720Configuration configuration(app);
    EXPECT_EQ(app + "/P720Parameters.json", configuration.getConfigurationFile());
    EXPECT_EQ(0700, zeltest::fileMode(app));
    EXPECT_EQ(0600, zeltest::fileMode(app + "/P720Parameters.json"));
    // The constructor creates the file empty, and an empty file reads as the defaults.
    EXPECT_EQ("", zeltest::readFile(app + "/P720Parameters.json"));

    ProxySettings settings = record("h", 1, HTTP);
    configuration.setProxySettings(&settings);
    EXPECT_EQ(0600, zeltest::fileMode(app + "/P720Parameters.json"));
}

TEST(P720Configuration, LeavesModesOfExistingDirectoryAndFileAlone) {
    ScratchDir dir;
    const std::string app = dir / "shared";
    ASSERT_EQ(0, ::mkdir(app.c_str(), 0700));
    // mkdir's mode is reduced by the process mask, so chmod is used to set 0755 exactly.
    ASSERT_EQ(0, ::chmod(app.c_str(), 0755));
    zeltest::writeFile(app + "/P720Parameters.json", "{}");
    ASSERT_EQ(0, ::chmod((app + "/P720Parameters.json").c_str(), 0644));
    zeltest::LogCapture log;
    P720Configuration configuration(app);
    ProxySettings settings = record("h", 1, HTTP);
    configuration.setProxySettings(&settings);
    // An existing directory is only noted at level 6, and the write changes neither its mode nor
    // the file's.
    EXPECT_TRUE(log.contains(6, "P720Configuration mkdir " + app + " already exists"));
    EXPECT_EQ(0755, zeltest::fileMode(app));
    EXPECT_EQ(0644, zeltest::fileMode(app + "/P720Parameters.json"));
}

TEST(P720Configuration, MissingParentIsLoggedAndReadsGiveDefaults) {
    ScratchDir dir;
    const std::string app = dir / "missing/app";
    zeltest::LogCapture log;
    P720Configuration configuration(app);
    // Creating the directory fails when its parent is missing, which is logged at level 3 with -1.
    // Opening the file then fails with errno 2 at level 4, and reads fall back to the defaults.
    EXPECT_TRUE(log.contains(3, "P720Configuration mkdir " + app + " failed: -1"));
    EXPECT_TRUE(log.contains(4, "P720Configuration can't open " + app + "/P720Parameters.json - errno 2"));
    EXPECT_EQ("int", configuration.getZelEnvironment());
    ProxySettings settings = record("h", 1, HTTP);
    configuration.setProxySettings(&settings);
    EXPECT_TRUE(log.contains(3, "JsonBody::saveFile unable to open file " + app + "/P720Parameters.json"));
    EXPECT_EQ(nullptr, settings.host);  // taken over and released even though nothing was stored
}

// The list is returned only when "connectTo" is an array made of strings alone, and one non-string
// element empties the whole result. A plain string, text that does not parse and a top-level array
// each give an empty list.
TEST(P720Configuration, ConnectToListsStringEntriesOnly) {
    using List = std::vector<std::string>;
    const struct {
        std::string content;
        List entries;
    } cases[] = {
        {"", {}},
        {"{}", {}},
        {R"({"connectTo":["api.int.x:443:127.0.0.1:8443","auth.int.x:9021:127.0.0.1:9443"]})",
         {"api.int.x:443:127.0.0.1:8443", "auth.int.x:9021:127.0.0.1:9443"}},
        {R"({"connectTo":[]})", {}},
        {R"({"connectTo":"a:1:b:2"})", {}},
        {R"({"connectTo":["a:1:b:2",5]})", {}},
        {R"({"connectTo":["a:1:b:2"])", {}},  // does not parse
        {R"([{"connectTo":["a:1:b:2"]}])", {}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        zeltest::writeFile(dir / FILE_NAME, c.content);
        EXPECT_EQ(c.entries, P720Configuration(dir.path()).getConnectTo()) << c.content;
    }
}
