/*
 * Exercises the link chooser and the certificate resolver in a scratch transport environment. The
 * InterfaceResolver tests write a link-status table, ask for an interface, and count the status
 * queries that appear in the log. The CertificateResolver tests read issuer URLs from certificates
 * on disk, download issuers over HTTPS from local test servers, walk a served chain, and route a
 * download through a call's context. IssuerDownloads::SetUp installs the operator root and client
 * identity that its downloads rely on, and creates the chain folder before any resolver is built.
 */
#include "CertificateBuilder.h"
#include "TestHttpServer.h"
#include "TransportFixture.h"
#include "TransportTestEnv.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/http/CertificateResolver.h"
#include "tarvex/zelconnector/http/InterfaceResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::CertificateResolver;
using tarvex::zelconnector::http::InterfaceResolver;
using zelpki::CertificateBuilder;
using zeltest::TransportTestEnv;

namespace {

// Counts occurrences of part in text. Each search restarts one character past the last hit, so
// overlapping hits count, and an empty part yields text.size() + 1.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One row of the interface table: the link-status JSON to write, the interface in use, the
// interface expected back, and how many status queries the log should show.
struct InterfaceCase {
    const char* links;
    int current;
    int expected;
    int queries;  // link-status queries made
};

}  // namespace

TEST(InterfaceResolver, PrefersTheCurrentLinkThenTheFirstUsableInOrder) {
    // The counts show the query order. The current interface is queried first when it is one of
    // the four known ones, then the others in ascending order 9, 30, 41, 50, skipping the current
    // one. For example, eth0 down with current 30 gives queries 30, 9, 41 and the answer 41. A
    // current of 60 or 7 is never queried. When nothing is up, including an unparsable table, 60
    // comes back after four queries.
    const InterfaceCase cases[] = {
        {"{}", 30, 60, 4},
        {R"({"eth0":"up"})", 30, 30, 1},
        {R"({"eth0":"down","gprs0":"up","wlan0":"up"})", 30, 41, 3},
        {R"({"pcl0":"up","eth0":"up"})", 50, 9, 2},
        {R"({"wlan0":"up"})", 60, 50, 4},
        {R"({"wlan0":"up"})", 7, 50, 4},
        {R"({"eth0":)", 30, 60, 4},  // link layer failing
    };
    TransportTestEnv env;
    for (const InterfaceCase& c : cases) {
        env.writeLinks(c.links);
        // Cleared for each case so the query count covers only this call.
        env.clearLog();
        EXPECT_EQ(c.expected, InterfaceResolver::getInterface(c.current)) << c.links << " from " << c.current;
        EXPECT_EQ(static_cast<size_t>(c.queries), countOf(env.log(), "Interface ")) << c.links;
    }
    // Runs after the loop, so it sees only the log of the last, unparsable case. The failing link
    // layer shows up there as status -1 for the current interface.
    EXPECT_NE(std::string::npos, env.log().find("Interface 30 status: -1 - 0"));
}

TEST(InterfaceResolver, NamesOfLinks) {
    EXPECT_EQ("pcl0", InterfaceResolver::getInterfaceName(9));
    EXPECT_EQ("eth0", InterfaceResolver::getInterfaceName(30));
    EXPECT_EQ("gprs0", InterfaceResolver::getInterfaceName(41));
    EXPECT_EQ("wlan0", InterfaceResolver::getInterfaceName(50));
    // 60, the fallback answer in the test above, has no name.
    EXPECT_EQ("", InterfaceResolver::getInterfaceName(60));
    // The table holds exactly the four named links, which matches the four queries made when
    // nothing is usable.
    ASSERT_EQ(4u, InterfaceResolver::interfaces.size());
    EXPECT_EQ(0x01000701L, InterfaceResolver::interfaces.at(30).status);
}

TEST(CertificateResolver, ParentUrlOfACertificate) {
    TransportTestEnv env;
    zelpki::PemPair root = CertificateBuilder::makeRoot("Issuer");
    zeltest::writeFile(env.path("aia.pem"),
                       CertificateBuilder::makeLeaf(root, "leaf", {}, "http://ca.example/a/issuer.crt").certificate);
    zeltest::writeFile(env.path("plain.pem"), root.certificate);
    zeltest::writeFile(env.path("junk.pem"), "junk");
    CertificateResolver resolver(env.dir());

    EXPECT_EQ("http://ca.example/a/issuer.crt", resolver.getParentCertificateUrl(env.path("aia.pem")));
    EXPECT_EQ("", resolver.getParentCertificateUrl(env.path("plain.pem")));
    // With no parent URL the walk stops at once and returns the path it was given.
    EXPECT_EQ(env.path("plain.pem"), resolver.resolveCertificateChain(env.path("plain.pem")));
    try {
        resolver.getParentCertificateUrl(env.path("missing.pem"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // Missing and unparsable files both throw runtime_error, with different messages, each
        // ending in the path.
        EXPECT_EQ("Could not open certificate file: " + env.path("missing.pem"), e.what());
    }
    try {
        resolver.getParentCertificateUrl(env.path("junk.pem"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Could not load certificate: " + env.path("junk.pem"), e.what());
    }
}

// Issuer certificates served over HTTPS by a server that chains to the
// pinned roots (here the operator's root), on "localhost".
class IssuerDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        serverRoot_ = CertificateBuilder::makeRoot("Operator Root");
        // Only servers whose chain leads to this root count as trusted for downloads.
        env_.installOperatorRoot(serverRoot_.certificate);
        // Downloads go through the HTTP client, which sets up the terminal's TLS profile.
        const zelpki::PemPair terminal =
            CertificateBuilder::makeLeaf(CertificateBuilder::makeRoot("Terminal CA"), "terminal");
        env_.installClientIdentity(terminal.certificate, terminal.key);
        // Issued by the installed operator root for localhost, so a server using it passes both
        // the chain check and the host-name check.
        const zelpki::PemPair identity = CertificateBuilder::makeLeaf(serverRoot_, "localhost", {"localhost"});
        zeltest::writeFile(env_.path("server.pem"), identity.certificate);
        zeltest::writeFile(env_.path("server.key"), identity.key);
        // Same host name under an unrelated root, so a server using it fails on trust alone.
        const zelpki::PemPair stranger =
            CertificateBuilder::makeLeaf(CertificateBuilder::makeRoot("Stranger"), "localhost", {"localhost"});
        zeltest::writeFile(env_.path("stranger.pem"), stranger.certificate);
        zeltest::writeFile(env_.path("stranger.key"), stranger.key);
        // Created up front as the folder the resolvers store into.
        std::filesystem::create_directories(env_.path("chain"));
    }

    void serve(zeltest::TestHttpServer& server, const std::string& path, const std::string& body) {
        // The body is captured by value because the handler runs after serve has returned.
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/pkix-cert");
        });
    }
    static std::string url(zeltest::TestHttpServer& server, const std::string& scheme, const std::string& path) {
        return scheme + "://localhost:" + std::to_string(server.port()) + path;
    }

    TransportTestEnv env_;
    zelpki::PemPair serverRoot_;
};

// Only a certificate from a trusted HTTPS server is stored, under a name the
// resolver chooses in its folder; redirects are not followed.
TEST_F(IssuerDownloads, OnlyCertificatesFromTrustedHttpsAreStored) {
    zeltest::TestHttpServer trusted(env_.path("server.pem"), env_.path("server.key"));
    zeltest::TestHttpServer untrusted(env_.path("stranger.pem"), env_.path("stranger.key"));
    zeltest::TestHttpServer plain;
    const std::string issuer = CertificateBuilder::makeRoot("Issuer").certificate;
    // All three servers serve the same routes, so the cases differ only in server and scheme.
    for (zeltest::TestHttpServer* server : {&trusted, &untrusted, &plain}) {
        serve(*server, "/issuer.crt", issuer);
        serve(*server, "/P720Parameters.json", issuer);
        serve(*server, "/junk.crt", "<html>no certificate</html>");
        // Every server's redirect points at the trusted HTTPS issuer, so the redirect case fails
        // only because redirects are not followed. trusted is captured by reference and lives
        // until the end of the test.
        server->server().Get("/moved.crt", [&trusted](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(url(trusted, "https", "/issuer.crt"));
        });
        server->start();
    }
    // The second case serves a valid certificate under the name of the library's parameters file.
    // The checks after the loop show it is not stored under that name.
    const struct {
        const char* name;
        std::string url;
        bool stored;
    } cases[] = {
        {"trusted HTTPS", url(trusted, "https", "/issuer.crt"), true},
        {"a name of the library's own", url(trusted, "https", "/P720Parameters.json"), true},
        {"plain HTTP", url(plain, "http", "/issuer.crt"), false},
        {"no scheme", "localhost:" + std::to_string(plain.port()) + "/issuer.crt", false},
        {"HTTPS of an untrusted server", url(untrusted, "https", "/issuer.crt"), false},
        {"redirect", url(trusted, "https", "/moved.crt"), false},
        {"no certificate", url(trusted, "https", "/junk.crt"), false},
        {"file URL", "file://" + env_.path("server.pem"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh resolver for each case, so no case can reuse what an earlier one stored.
        CertificateResolver resolver(env_.path("chain"));
        const std::string stored = resolver.downloadCertificate(c.url);
        if (!c.stored) {
            EXPECT_EQ("", stored);
            continue;
        }
        // A stored path lies directly in the chain folder and ends in a name other than the URL's
        // last segment. For example, /issuer.crt is not kept as chain/issuer.crt.
        EXPECT_EQ(env_.path("chain"), stored.substr(0, stored.rfind('/')));
        EXPECT_NE(c.url.substr(c.url.rfind('/')), stored.substr(stored.rfind('/')));
        EXPECT_EQ(issuer, zeltest::readFile(stored));
    }
    // Neither URL name appears in the folder, whatever names the resolver chose.
    EXPECT_FALSE(std::filesystem::exists(env_.path("chain/P720Parameters.json")));
    EXPECT_FALSE(std::filesystem::exists(env_.path("chain/issuer.crt")));
}

// A served chain leaf -> intermediate -> root, an issuer pair pointing at each
// other, and a link to nothing.
TEST_F(IssuerDownloads, WalksTheChainAndStopsOnCyclesAndFailures) {
    zeltest::TestHttpServer server(env_.path("server.pem"), env_.path("server.key"));
    server.start();
    // The empty path gives the base for the issuer links embedded below.
    const std::string base = url(server, "https", "");

    zelpki::PemPair root = CertificateBuilder::makeRoot("Root");
    // Each embedded URL names its issuer on this server. The chain runs leaf to intermediate to
    // root, ping and pong point at each other, and orphan points at a path that is never served.
    zelpki::PemPair intermediate = CertificateBuilder::makeLeaf(root, "Intermediate", {}, base + "/root.crt");
    zelpki::PemPair leaf = CertificateBuilder::makeLeaf(intermediate, "Leaf", {}, base + "/intermediate.crt");
    zelpki::PemPair ping = CertificateBuilder::makeLeaf(root, "Ping", {}, base + "/pong.pem");
    zelpki::PemPair pong = CertificateBuilder::makeLeaf(root, "Pong", {}, base + "/ping.pem");
    zelpki::PemPair orphan = CertificateBuilder::makeLeaf(root, "Orphan", {}, base + "/missing.crt");
    serve(server, "/root.crt", root.certificate);
    serve(server, "/intermediate.crt", intermediate.certificate);
    serve(server, "/ping.pem", ping.certificate);
    serve(server, "/pong.pem", pong.certificate);

    CertificateResolver resolver(env_.path("chain"));
    zeltest::writeFile(env_.path("leaf.pem"), leaf.certificate);
    // Returns the path of the last certificate reached. The root carries no URL, so the walk ends
    // there and the file holds the root.
    const std::string top = resolver.resolveCertificateChain(env_.path("leaf.pem"));
    EXPECT_EQ(root.certificate, zeltest::readFile(top));

    zeltest::writeFile(env_.path("ping.pem"), ping.certificate);
    const std::string end = zeltest::readFile(resolver.resolveCertificateChain(env_.path("ping.pem")));
    // Either end of the ping-pong cycle is accepted; the test only requires that the walk stops.
    EXPECT_TRUE(end == ping.certificate || end == pong.certificate) << end;

    zeltest::writeFile(env_.path("orphan.pem"), orphan.certificate);
    // A failed download ends the walk at the starting file and is logged with the URL that failed.
    EXPECT_EQ(env_.path("orphan.pem"), resolver.resolveCertificateChain(env_.path("orphan.pem")));
    EXPECT_NE(std::string::npos,
              env_.log().find("Failed to download parent certificate from URL: " + base + "/missing.crt"));
}

// With a call, downloads take the route of the call's context: here the
// reroute of its parameters file is the only way to the issuer's host.
class RoutedIssuerDownloads : public zeltest::TransportFixture {};

TEST_F(RoutedIssuerDownloads, TakeTheRouteOfTheCallsContext) {
    const std::string issuer = CertificateBuilder::makeRoot("Issuer").certificate;
    server().server().Get("/issuer.crt", [issuer](const httplib::Request&, httplib::Response& res) {
        res.set_content(issuer, "application/pkix-cert");
    });
    start();
    std::filesystem::create_directories(env_.path("chain"));
    const std::string url = "https://" + HOST + "/issuer.crt";

    // The context is built from the fixture's application folder, whose parameters file carries
    // the route.
    CertificateResolver routed(env_.path("chain"), std::make_shared<CallContext>(P720Context::forPath(appDir_)));
    const std::string stored = routed.downloadCertificate(url);
    ASSERT_NE("", stored);
    EXPECT_EQ(issuer, zeltest::readFile(stored));

    CertificateResolver unrouted(env_.path("chain"));
    // The same URL without a context yields an empty path, like the refused cases in the earlier
    // test.
    EXPECT_EQ("", unrouted.downloadCertificate(url));
}
