/*
 * Tests for the platform layer under the transport code: link status read from links.json, TLS
 * profiles stored under the platform directory, the operator root certificate and X509 information
 * text. TransportTestEnv supplies a scratch platform directory and helpers that write links,
 * client identities and roots into it. CertificateBuilder makes throwaway PEM certificates and
 * keys. Profiles are found by name on disk and used through in-memory handles, and a handle stops
 * working once its profile is deleted by name.
 */
#include "CertificateBuilder.h"
#include "TransportTestEnv.h"
#include "zelplatform/ll_network.h"
#include "zelplatform/platform_dir.h"
#include "zelplatform/ssllib.h"
#include "zelplatform/x509lib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using zelpki::CertificateBuilder;
using zeltest::TransportTestEnv;

namespace {

// One table row: the links.json text, the network number passed to LL_Network_GetStatus, the
// expected return code and the status word expected after the call.
struct LinkCase {
    const char* links;
    int network;
    int result;
    unsigned int status;
};

}  // namespace

// Status words are compared as whole values. A link state written in another case such as UP, or a
// network the function does not know, gives a different word or -1. Where -1 is expected, the word
// must still read 0.
TEST(LinkLayer, ReportsTheUpWordOnlyForLinksNamedUp) {
    const LinkCase cases[] = {
        {R"({"eth0":"up"})", 30, 0, 0x01000701u},
        {R"({"eth0":"down"})", 30, 0, 0x01000000u},
        {R"({"eth0":"up"})", 50, 0, 0x03000000u},  // not named: down
        {R"({"pcl0":"up","gprs0":"up","wlan0":"up"})", 9, 0, 0x03000A00u},
        {R"({"pcl0":"up","gprs0":"up","wlan0":"up"})", 41, 0, 0x03000500u},
        {R"({"pcl0":"up","gprs0":"up","wlan0":"up"})", 50, 0, 0x03000801u},
        {R"({"eth0":"UP"})", 30, 0, 0x01000000u},
        {R"({"eth0":"up"})", 31, -1, 0u},  // unknown link
        {R"({"eth0":)", 30, -1, 0u},       // unreadable file
        {R"(["eth0"])", 30, -1, 0u},
    };
    TransportTestEnv env;
    // The same env serves every case, so each case overwrites links.json before the call.
    for (const LinkCase& c : cases) {
        env.writeLinks(c.links);
        unsigned int status = 0;
        EXPECT_EQ(c.result, LL_Network_GetStatus(c.network, &status)) << c.links << " " << c.network;
        EXPECT_EQ(c.status, status) << c.links << " " << c.network;
    }
}

// With links.json removed the call still returns 0, and it must not give the word that the file
// produced in the table above. The result then depends on the interfaces the machine has.
TEST(LinkLayer, WithoutLinksFileAbsentInterfacesAreDown) {
    TransportTestEnv env;
    ::unlink((env.platformDir() + "/links.json").c_str());
    // pcl0 exists on no build machine.
    unsigned int status = 0;
    EXPECT_EQ(0, LL_Network_GetStatus(9, &status));
    EXPECT_NE(0x03000A00u, status);
}

// Installing a client identity writes cert.pem and key.pem into profiles/VALTRUST, and the loaded
// profile reports those paths. encrypted starts at 7 so that a write of 0, meaning an unencrypted
// key, is seen.
TEST(TlsProfiles, StoredProfileGivesItsCertificateAndKeyFiles) {
    TransportTestEnv env;
    EXPECT_EQ(nullptr, SSL_LoadProfile("VALTRUST"));  // nothing installed yet
    zelpki::PemPair root = CertificateBuilder::makeRoot("Client CA");
    zelpki::PemPair client = CertificateBuilder::makeLeaf(root, "terminal");
    env.installClientIdentity(client.certificate, client.key);

    SSL_PROFILE_HANDLE stored = SSL_LoadProfile("VALTRUST");
    ASSERT_NE(nullptr, stored);
    char keyFile[SSL_PROFILE_FILE_NAME_SIZE] = {0};
    int encrypted = 7;
    ASSERT_EQ(0, SSL_ProfileGetKeyFile(stored, keyFile, &encrypted));
    EXPECT_EQ(env.platformDir() + "/profiles/VALTRUST/key.pem", keyFile);
    EXPECT_EQ(0, encrypted);
    char certFile[SSL_PROFILE_FILE_NAME_SIZE] = {0};
    ASSERT_EQ(0, SSL_ProfileGetCertificateFile(stored, certFile));
    EXPECT_EQ(env.platformDir() + "/profiles/VALTRUST/cert.pem", certFile);
    EXPECT_EQ(0, SSL_UnloadProfile(stored));
    // A name with a parent-folder part gives no handle rather than reaching outside the profiles
    // folder.
    EXPECT_EQ(nullptr, SSL_LoadProfile("../VALTRUST"));
}

// The leading delete makes sure no UNIT profile exists, whatever the platform directory holds. Its
// result is not checked because there may be nothing to delete.
TEST(TlsProfiles, NewProfileLifecycleAndStaleHandles) {
    TransportTestEnv env;
    SSL_DeleteProfile("UNIT");
    // error starts at -99 so the test can see NewProfile write 0 on success.
    int error = -99;
    SSL_PROFILE_HANDLE profile = SSL_NewProfile("UNIT", &error);
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ(0, error);
    // A second NewProfile with the same name returns no handle and reports SSL_ERR_EXISTS through
    // error.
    EXPECT_EQ(nullptr, SSL_NewProfile("UNIT", &error));
    EXPECT_EQ(SSL_ERR_EXISTS, error);

    EXPECT_EQ(0, SSL_ProfileSetProtocol(profile, 2));
    EXPECT_EQ(0, SSL_ProfileSetCipher(profile, 0x03E63C71, 0x81));
    zelpki::PemPair root = CertificateBuilder::makeRoot("Some CA");
    zeltest::writeFile(env.path("ca.pem"), root.certificate);
    EXPECT_EQ(0, SSL_ProfileAddCertificateCA(profile, env.path("ca.pem").c_str()));
    // Adding the same CA file twice gives SSL_ERR_ALREADY_ADDED. A file without a PEM certificate
    // is refused with some nonzero code.
    EXPECT_EQ(SSL_ERR_ALREADY_ADDED, SSL_ProfileAddCertificateCA(profile, env.path("ca.pem").c_str()));
    zeltest::writeFile(env.path("junk.pem"), "not a certificate");
    EXPECT_NE(0, SSL_ProfileAddCertificateCA(profile, env.path("junk.pem").c_str()));

    char name[SSL_PROFILE_FILE_NAME_SIZE] = {0};
    int encrypted = 0;
    EXPECT_NE(0, SSL_ProfileGetKeyFile(profile, name, &encrypted));  // none set yet
    EXPECT_EQ(0, SSL_ProfileSetKeyFile(profile, "/k.pem", 1));
    EXPECT_EQ(0, SSL_ProfileGetKeyFile(profile, name, &encrypted));
    EXPECT_STREQ("/k.pem", name);
    EXPECT_EQ(1, encrypted);
    // A 200-character path is longer than the profile accepts and gives SSL_ERR_TOO_LONG.
    EXPECT_EQ(SSL_ERR_TOO_LONG, SSL_ProfileSetCertificateFile(profile, std::string(200, 'x').c_str()));

    SSL_HANDLE ssl = nullptr;
    // SSL_New only has to succeed on a fully set-up profile; the connection handle is not used
    // afterwards.
    EXPECT_EQ(0, SSL_New(&ssl, profile));
    EXPECT_NE(nullptr, ssl);

    // Deleting by name leaves the old handle harmless.
    EXPECT_EQ(0, SSL_DeleteProfile("UNIT"));
    // After the delete, every call through the old handle returns SSL_ERR_HANDLE. A new profile of
    // the same name gets a different handle, so the stale one cannot reach it.
    EXPECT_EQ(SSL_ERR_HANDLE, SSL_ProfileSetProtocol(profile, 2));
    EXPECT_EQ(SSL_ERR_HANDLE, SSL_UnloadProfile(profile));
    SSL_PROFILE_HANDLE again = SSL_NewProfile("UNIT", &error);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(profile, again);
    EXPECT_EQ(0, SSL_UnloadProfile(again));
}

// TRUST_GetOperatorRoot returns -1 until a root is installed, and then the PEM length. With a null
// buffer and size 0 it only reports that length, which lets a caller size the buffer first.
TEST(PlatformTrust, OperatorRootIsReadFromTheSettingsDirectory) {
    TransportTestEnv env;
    char buffer[4096];
    EXPECT_EQ(-1, TRUST_GetOperatorRoot(buffer, sizeof(buffer)));
    std::string pem = CertificateBuilder::makeRoot("Operator Root").certificate;
    env.installOperatorRoot(pem);
    EXPECT_EQ(static_cast<long>(pem.size()), TRUST_GetOperatorRoot(nullptr, 0));
    EXPECT_EQ(static_cast<long>(pem.size()), TRUST_GetOperatorRoot(buffer, sizeof(buffer)));
    // buffer is compared as a C string, so the call must also end the copied PEM with a
    // terminator.
    EXPECT_EQ(pem, buffer);
    char dir[512];
    // PLATFORM_GetDirectory returns a positive value and fills dir with the scratch platform
    // folder that the env set up.
    ASSERT_GT(PLATFORM_GetDirectory(dir, sizeof(dir)), 0);
    EXPECT_EQ(env.platformDir(), dir);
}

// With X509_INFO_EXTENSION and extension number 177, X509_GetInfo returns a positive text length
// for the leaf that has an issuer URI. It returns a negative value for info kind 11, or for a leaf
// without that extension.
TEST(X509Info, AuthorityInformationAccessText) {
    TransportTestEnv env;
    zelpki::PemPair root = CertificateBuilder::makeRoot("Issuer");
    zeltest::writeFile(env.path("with.pem"),
                       CertificateBuilder::makeLeaf(root, "leaf", {}, "http://ca.example/issuer.crt").certificate);
    zeltest::writeFile(env.path("without.pem"), CertificateBuilder::makeLeaf(root, "leaf").certificate);

    X509_HANDLE with = X509_Load(env.path("with.pem").c_str());
    ASSERT_NE(nullptr, with);
    char buffer[2048];
    int length = X509_GetInfo(with, X509_INFO_EXTENSION, 177, buffer, sizeof(buffer));
    ASSERT_GT(length, 0);
    // The returned length bounds the string, so the check does not depend on a terminator.
    EXPECT_NE(std::string::npos, std::string(buffer, length).find("CA Issuers - URI:http://ca.example/issuer.crt"));
    EXPECT_LT(X509_GetInfo(with, 11, 177, buffer, sizeof(buffer)), 0);
    X509_Unload(with);

    X509_HANDLE without = X509_Load(env.path("without.pem").c_str());
    ASSERT_NE(nullptr, without);
    EXPECT_LT(X509_GetInfo(without, X509_INFO_EXTENSION, 177, buffer, sizeof(buffer)), 0);
    X509_Unload(without);

    // Loading a file that does not exist gives a null handle.
    EXPECT_EQ(nullptr, X509_Load(env.path("missing.pem").c_str()));
}
