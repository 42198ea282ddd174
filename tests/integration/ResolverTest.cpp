#include "TestHttpServer.h"
#include "TransportPki.h"
#include "TransportTestEnv.h"
#include "tarvex/zelconnector/http/CertificateResolver.h"
#include "tarvex/zelconnector/http/InterfaceResolver.h"

#include <gtest/gtest.h>

#include <string>

using tarvex::zelconnector::http::CertificateResolver;
using tarvex::zelconnector::http::InterfaceResolver;
using zeltest::TransportPki;
using zeltest::TransportTestEnv;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct InterfaceCase {
    const char* links;
    int current;
    int expected;
    int queries;  // link-status queries made
};

}  // namespace

TEST(InterfaceResolver, PrefersTheCurrentLinkThenTheFirstUsableInOrder) {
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
        env.clearLog();
        EXPECT_EQ(c.expected, InterfaceResolver::getInterface(c.current)) << c.links << " from " << c.current;
        EXPECT_EQ(static_cast<size_t>(c.queries), countOf(env.log(), "Interface ")) << c.links;
    }
    EXPECT_NE(std::string::npos, env.log().find("Interface 30 status: -1 - 0"));
}

TEST(InterfaceResolver, NamesOfLinks) {
    EXPECT_EQ("pcl0", InterfaceResolver::getInterfaceName(9));
    EXPECT_EQ("eth0", InterfaceResolver::getInterfaceName(30));
    EXPECT_EQ("gprs0", InterfaceResolver::getInterfaceName(41));
    EXPECT_EQ("wlan0", InterfaceResolver::getInterfaceName(50));
    EXPECT_EQ("", InterfaceResolver::getInterfaceName(60));
    ASSERT_EQ(4u, InterfaceResolver::interfaces.size());
    EXPECT_EQ(0x01000701L, InterfaceResolver::interfaces.at(30).status);
}

TEST(CertificateResolver, ParentUrlOfACertificate) {
    TransportTestEnv env;
    zeltest::PemPair root = TransportPki::makeRoot("Issuer");
    TransportPki::writeFile(env.path("aia.pem"),
                            TransportPki::makeLeaf(root, "leaf", {}, "http://ca.example/a/issuer.crt").certificate);
    TransportPki::writeFile(env.path("plain.pem"), root.certificate);
    TransportPki::writeFile(env.path("junk.pem"), "junk");
    CertificateResolver resolver(env.dir());

    EXPECT_EQ("http://ca.example/a/issuer.crt", resolver.getParentCertificateUrl(env.path("aia.pem")));
    EXPECT_EQ("", resolver.getParentCertificateUrl(env.path("plain.pem")));
    EXPECT_EQ(env.path("plain.pem"), resolver.resolveCertificateChain(env.path("plain.pem")));
    try {
        resolver.getParentCertificateUrl(env.path("missing.pem"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Could not open certificate file: " + env.path("missing.pem"), e.what());
    }
    try {
        resolver.getParentCertificateUrl(env.path("junk.pem"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Could not load certificate: " + env.path("junk.pem"), e.what());
    }
}

// A served chain leaf -> intermediate -> root, an issuer pair pointing at each
// other, and a link to nothing.
TEST(CertificateResolver, WalksTheChainAndStopsOnCyclesAndFailures) {
    TransportTestEnv env;
    zeltest::TestHttpServer server;
    server.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    zeltest::PemPair root = TransportPki::makeRoot("Root");
    zeltest::PemPair intermediate = TransportPki::makeLeaf(root, "Intermediate", {}, base + "/root.crt");
    zeltest::PemPair leaf = TransportPki::makeLeaf(intermediate, "Leaf", {}, base + "/intermediate.crt");
    zeltest::PemPair ping = TransportPki::makeLeaf(root, "Ping", {}, base + "/pong.pem");
    zeltest::PemPair pong = TransportPki::makeLeaf(root, "Pong", {}, base + "/ping.pem");
    zeltest::PemPair orphan = TransportPki::makeLeaf(root, "Orphan", {}, base + "/missing.crt");
    auto serve = [&](const std::string& path, const std::string& pem) {
        server.server().Get(path, [pem](const httplib::Request&, httplib::Response& res) {
            res.set_content(pem, "application/x-pem-file");
        });
    };
    serve("/root.crt", root.certificate);
    serve("/intermediate.crt", intermediate.certificate);
    serve("/ping.pem", ping.certificate);
    serve("/pong.pem", pong.certificate);
    serve("/", root.certificate);

    TransportTestEnv::makeDirectories(env.path("chain"));
    CertificateResolver resolver(env.path("chain"));
    TransportPki::writeFile(env.path("leaf.pem"), leaf.certificate);
    EXPECT_EQ(env.path("chain/root.crt"), resolver.resolveCertificateChain(env.path("leaf.pem")));
    EXPECT_EQ(root.certificate + "\n", TransportTestEnv::readFile(env.path("chain/root.crt")));

    TransportPki::writeFile(env.path("ping.pem"), ping.certificate);
    std::string end = resolver.resolveCertificateChain(env.path("ping.pem"));
    EXPECT_TRUE(end == env.path("chain/ping.pem") || end == env.path("chain/pong.pem")) << end;

    TransportPki::writeFile(env.path("orphan.pem"), orphan.certificate);
    EXPECT_EQ(env.path("orphan.pem"), resolver.resolveCertificateChain(env.path("orphan.pem")));
    EXPECT_NE(std::string::npos,
              env.log().find("Failed to download parent certificate from URL: " + base + "/missing.crt"));

    EXPECT_EQ(env.path("chain/downloaded_cert.pem"),
              resolver.downloadCertificate("127.0.0.1:" + std::to_string(server.port())));
    EXPECT_EQ("", resolver.downloadCertificate("file:///etc/hostname"));
}
