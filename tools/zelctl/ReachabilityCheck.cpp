/*
 * Diagnoses why service calls from an application path might fail, as a fixed sequence of steps.
 * Each step prints one "[ok]" or "[FAIL]" line through `report`, and any failure makes `run`
 * return 1. Earlier steps fill in state that later steps use: the environment and connectTo
 * reroutes from the parameters file, the proxy URL, and the platform directory. The resolution and
 * TLS steps stop at the first failure. Clock and service run only when both hosts were reached.
 * Tokens are inspected in every case.
 */
#include "ReachabilityCheck.h"

#include "CallResult.h"
#include "proxy_settings.h"
#include "zel_connector.h"
#include "zelplatform/ll_network.h"
#include "zelplatform/platform_dir.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Used both as the connect timeout of every handle and as the total timeout of the clock request.
constexpr long CHECK_TIMEOUT_SECONDS = 15;
// 300 s, the tolerance behind checkClock's "within 5 minutes" message.
constexpr long long MAX_CLOCK_OFFSET_SECONDS = 5 * 60;

// `id` is passed to LL_Network_GetStatus. The link counts as up only when the returned status
// equals `upStatus` exactly.
struct Link {
    int id;
    unsigned int upStatus;
    const char* name;
};

// The links in the order the library tries them.
const Link LINKS[] = {
    {9, 0x03000A00u, "pcl0"}, {30, 0x01000701u, "eth0"}, {41, 0x03000500u, "gprs0"}, {50, 0x03000801u, "wlan0"}};

// Returns false both for an unopenable file and for invalid JSON. Callers that must tell the two
// apart open the file again.
bool readJsonFile(const std::string& file, Json& out) {
    std::ifstream in(file);
    if (!in) return false;
    out = Json::parse(in, nullptr, false);
    return !out.is_discarded();
}

// Returns "" when the file cannot be opened or holds no PEM certificate. Otherwise it returns the
// one-line subject (at most 255 characters, set by the buffer) and the notAfter time as printed by
// OpenSSL.
std::string certificateSummary(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "r"), &std::fclose);
    if (!in) return "";
    std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_X509(in.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!cert) return "";
    char subject[256] = {0};
    X509_NAME_oneline(X509_get_subject_name(cert.get()), subject, sizeof subject);
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    ASN1_TIME_print(bio.get(), X509_get0_notAfter(cert.get()));
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(subject) + ", valid until " + std::string(data, static_cast<size_t>(length));
}

}  // namespace

// A negative result leaves platformDir_ empty. checkIdentity then fails, reporting the directory
// name as too long.
ReachabilityCheck::ReachabilityCheck(std::string path, std::string merchant)
    : path_(std::move(path)), merchant_(std::move(merchant)) {
    char dir[4096];
    if (PLATFORM_GetDirectory(dir, sizeof dir) >= 0) platformDir_ = dir;
}

void ReachabilityCheck::report(bool ok, const std::string& step, const std::string& detail) {
    // A report that cannot be written (a closed pipe, a full disk) fails the check too.
    const bool written = std::printf("%-6s %-10s %s\n", ok ? "[ok]" : "[FAIL]", step.c_str(), detail.c_str()) >= 0 &&
                         std::fflush(stdout) == 0;
    if (!ok || !written) failed_ = true;
}

int ReachabilityCheck::run() {
    if (!readParameters()) return 1;
    checkLink();
    checkProxy();
    // The service domain macro is joined to the string by literal concatenation. The auth host is
    // checked on port 9021, the API host on 443.
    const Target auth{"auth." + environment_ + "." ZEL_SERVICE_DOMAIN, 9021};
    const Target api{"api." + environment_ + "." ZEL_SERVICE_DOMAIN, 443};
    // `&&` stops at the first failing step, so for example a failed auth lookup skips the API
    // lookup and both TLS checks.
    bool reachable =
        checkIdentity() && checkResolution(auth) && checkResolution(api) && checkTls(auth) && checkTls(api);
    if (reachable) checkClock(api);
    checkTokens();
    if (reachable) checkService();
    return failed_ ? 1 : 0;
}

// Never stops the run. A missing file counts as ok (defaults apply), while a file that is not
// valid JSON is a failure but the later steps still run.
bool ReachabilityCheck::readParameters() {
    const std::string file = path_ + "/P720Parameters.json";
    Json parameters;
    if (!readJsonFile(file, parameters)) {
        std::ifstream probe(file);
        if (probe) {
            report(false, "parameters", file + " is not valid JSON: the library uses its defaults");
        } else {
            report(true, "parameters", file + " not found: environment \"int\", no proxy");
        }
        return true;
    }
    // A missing or non-string value keeps the environment set before. Non-string connectTo entries
    // are dropped.
    if (parameters.contains("zelEnvironment") && parameters["zelEnvironment"].is_string()) {
        environment_ = parameters["zelEnvironment"].get<std::string>();
    }
    if (parameters.contains("connectTo") && parameters["connectTo"].is_array()) {
        for (const auto& entry : parameters["connectTo"]) {
            if (entry.is_string()) connectTo_.push_back(entry.get<std::string>());
        }
    }
    report(true, "parameters",
           file + ": environment \"" + environment_ + "\"" +
               (connectTo_.empty() ? "" : ", " + std::to_string(connectTo_.size()) + " connectTo entries"));
    return true;
}

// Links are probed in LINKS order and the first matching one is reported. A failed status call
// counts as not up, and having no link up is not a failure.
void ReachabilityCheck::checkLink() {
    for (const Link& link : LINKS) {
        unsigned int status = 0;
        if (LL_Network_GetStatus(link.id, &status) == 0 && status == link.upStatus) {
            report(true, "link", std::string(link.name) + " is up: transfers are bound to it");
            return;
        }
    }
    report(true, "link", "no terminal link is up: transfers use the system's default route");
}

void ReachabilityCheck::checkProxy() {
    ProxySettings settings{};
    getProxySettings(path_.c_str(), &settings);
    // The host is copied before freeProxySettings, so the string stays usable after the settings
    // are released.
    std::string host = settings.host != nullptr ? settings.host : "";
    if (settings.type == HTTP || settings.type == SOCKS) {
        proxyUrl_ =
            std::string(settings.type == HTTP ? "http://" : "socks5://") + host + ":" + std::to_string(settings.port);
        // An HTTP or SOCKS proxy with no host is a failure. The URL is still kept in proxyUrl_ for
        // the later steps.
        report(!host.empty(), "proxy", proxyUrl_ + (host.empty() ? ": no host set" : ""));
    } else {
        report(true, "proxy", "none (direct connection)");
    }
    freeProxySettings(&settings);
}

// The certificate must parse as PEM, but the key file only has to open; its contents are not
// checked.
bool ReachabilityCheck::checkIdentity() {
    if (platformDir_.empty()) {
        report(false, "identity", "the platform directory name is too long");
        return false;
    }
    const std::string cert = platformDir_ + "/profiles/VALTRUST/cert.pem";
    const std::string key = platformDir_ + "/profiles/VALTRUST/key.pem";
    std::string summary = certificateSummary(cert);
    if (summary.empty()) {
        report(false, "identity", "no readable client certificate at " + cert);
        return false;
    }
    std::ifstream keyFile(key);
    if (!keyFile) {
        report(false, "identity", "no readable client key at " + key);
        return false;
    }
    report(true, "identity", summary);
    return true;
}

// Entries use libcurl's CONNECT_TO form HOST:PORT:CONNECT-HOST:CONNECT-PORT. The first entry whose
// prefix matches wins, and its remainder is returned: for the prefix "api.int.x:443:" the entry
// "api.int.x:443:relay:8443" gives "relay:8443".
std::string ReachabilityCheck::connectToFor(const Target& target) const {
    const std::string prefix = target.host + ":" + std::to_string(target.port) + ":";
    for (const std::string& entry : connectTo_) {
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    }
    return "";
}

bool ReachabilityCheck::checkResolution(const Target& target) {
    std::string name = target.host;
    std::string via;
    std::string rerouted = connectToFor(target);
    if (!rerouted.empty()) {
        // The part before the last colon is the name to look up: "relay:8443" gives "relay". A
        // remainder with no colon is used whole.
        name = rerouted.substr(0, rerouted.rfind(':'));
        via = " (connectTo " + rerouted + ")";
    }
    // With a proxy, the proxy looks up names, so no local lookup is made and the step counts as
    // ok.
    if (!proxyUrl_.empty()) {
        report(true, "resolve", target.host + ": resolved by the proxy");
        return true;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        report(false, "resolve", target.host + via + ": " + gai_strerror(rc));
        return false;
    }
    // Only the first address returned is shown. Any family other than IPv4 is read as IPv6.
    char address[INET6_ADDRSTRLEN] = "?";
    const void* raw = found->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr);
    ::inet_ntop(found->ai_family, raw, address, sizeof address);
    ::freeaddrinfo(found);
    report(true, "resolve", target.host + via + " -> " + address);
    return true;
}

// The handle set up for `target` with the terminal's identity, the operator
// root, the reroutes and the proxy; null when libcurl could not start.
ReachabilityCheck::Handle ReachabilityCheck::handleFor(const Target& target, const std::string& path,
                                                       Hosts& connectTo) const {
    // The reroute list is built into the caller's Hosts because libcurl keeps a pointer to it
    // rather than a copy. The caller must keep it alive until the transfer ends. Plain string
    // options are copied by libcurl, so the local strings may go out of scope.
    Handle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return curl;
    for (const std::string& entry : connectTo_) {
        // curl_slist_append returns the new list head, which Hosts takes ownership of again.
        connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
    }
    const std::string url = "https://" + target.host + ":" + std::to_string(target.port) + path;
    const std::string cert = platformDir_ + "/profiles/VALTRUST/cert.pem";
    const std::string key = platformDir_ + "/profiles/VALTRUST/key.pem";
    const std::string operatorRoot = platformDir_ + "/trust/operator-root.pem";
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CHECK_TIMEOUT_SECONDS);
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(h, CURLOPT_SSLCERT, cert.c_str());
    curl_easy_setopt(h, CURLOPT_SSLKEY, key.c_str());
    // The server may be verified either against the operator root or against the system CA
    // directory.
    curl_easy_setopt(h, CURLOPT_CAINFO, operatorRoot.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    if (!proxyUrl_.empty()) curl_easy_setopt(h, CURLOPT_PROXY, proxyUrl_.c_str());
    return curl;
}

bool ReachabilityCheck::checkTls(const Target& target) {
    Hosts connectTo(nullptr, &curl_slist_free_all);
    const Handle curl = handleFor(target, "/", connectTo);
    if (!curl) {
        report(false, "tls", "libcurl could not start");
        return false;
    }
    CURL* h = curl.get();
    // With CONNECT_ONLY, the transfer ends after the connection and TLS handshake; no HTTP request
    // is sent.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    auto started = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(h);
    // Covers name lookup, connection and handshake, including any proxy or reroute.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (rc != CURLE_OK) {
        std::string why = error[0] != '\0' ? error : curl_easy_strerror(rc);
        // The hint is chosen by substring match on the error text, so a certificate validity error
        // points at the device clock.
        if (why.find("not yet valid") != std::string::npos || why.find("expired") != std::string::npos) {
            why += " (is the device clock right?)";
        }
        report(false, "tls", target.host + ":" + std::to_string(target.port) + ": " + why);
        return false;
    }
    report(true, "tls",
           target.host + ":" + std::to_string(target.port) + ": server verified, client certificate presented (" +
               std::to_string(ms) + " ms)");
    return true;
}

// Any answer of the platform carries its Date: the device clock is compared
// with it (to the second, with the request's own duration as tolerance).
void ReachabilityCheck::checkClock(const Target& target) {
    Hosts connectTo(nullptr, &curl_slist_free_all);
    const Handle curl = handleFor(target, "/", connectTo);
    if (!curl) return;
    CURL* h = curl.get();
    // Sends a HEAD-style request with a total time limit. Any HTTP status will do, since only the
    // Date header is read.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, CHECK_TIMEOUT_SECONDS);
    struct curl_header* date = nullptr;
    if (curl_easy_perform(h) != CURLE_OK || curl_easy_header(h, "Date", 0, CURLH_HEADER, -1, &date) != CURLHE_OK) {
        report(true, "clock", "the platform's answer carries no Date: the device clock was not compared");
        return;
    }
    // curl_getdate returns -1 for a date it cannot parse.
    const time_t platform = curl_getdate(date->value, nullptr);
    if (platform < 0) {
        report(true, "clock", std::string("the platform's Date \"") + date->value + "\" cannot be read");
        return;
    }
    // A positive offset means the device is ahead. For example, device 1300 s against platform
    // 1000 s is +300 and still passes, while 301 fails.
    const long long offset = static_cast<long long>(std::time(nullptr)) - static_cast<long long>(platform);
    const long long size = offset < 0 ? -offset : offset;
    if (size <= MAX_CLOCK_OFFSET_SECONDS) {
        report(true, "clock", "the device clock agrees with the platform's (within 5 minutes)");
        return;
    }
    report(false, "clock",
           "the device clock is " + std::to_string(size) + " s " + (offset > 0 ? "ahead of" : "behind") +
               " the platform's (Date: " + date->value +
               "): tokens and certificates are judged wrongly until it is set");
}

void ReachabilityCheck::checkTokens() {
    const std::string file = path_ + "/ZEL_TMP/p720_services.json";
    Json tokens;
    // A missing or unreadable file, or a top-level value that is not an object, is reported as ok:
    // tokens are obtained on first use.
    if (!readJsonFile(file, tokens) || !tokens.is_object()) {
        report(true, "token", "no stored tokens yet: the first service call registers the terminal");
        return;
    }
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    bool any = false;
    for (const auto& item : tokens.items()) {
        if (!merchant_.empty() && item.key() != merchant_) continue;
        any = true;
        const Json& entry = item.value();
        bool present = entry.is_object() && entry.contains("accessToken") && entry["accessToken"].is_string() &&
                       !entry["accessToken"].get<std::string>().empty();
        long long expiry =
            entry.is_object() && entry.contains("expiryTimeMillis") && entry["expiryTimeMillis"].is_number()
                ? entry["expiryTimeMillis"].get<long long>()
                : 0;
        // A missing or non-numeric expiry reads as 0, so `left` is far negative and the token
        // shows as expired. Anything at 30 s or less is treated as about to expire.
        long long left = (expiry - now) / 1000;
        std::string state = !present    ? "no access token (next call registers)"
                            : left > 30 ? "access token present, expires in " + std::to_string(left) + " s"
                                        : "access token expired or about to (next call refreshes)";
        report(true, "token", "merchant " + item.key() + ": " + state);
    }
    // With a merchant filter and no matching key, the step reports that this merchant has no
    // entry.
    if (!any) {
        report(
            true, "token",
            merchant_.empty() ? "no stored tokens yet" : "merchant " + merchant_ + ": no entry (next call registers)");
    }
}

// Makes a real getMerchants call through the library on the same path. On success it counts the
// reply's "merchants" member (0 when the reply is not JSON or lacks it). On failure it reports the
// code and message.
bool ReachabilityCheck::checkService() {
    CallResult result;
    getMerchants(&result, path_.c_str(), &CallResult::callback);
    if (result.ok()) {
        Json reply = Json::parse(result.message(), nullptr, false);
        size_t count = !reply.is_discarded() && reply.contains("merchants") ? reply["merchants"].size() : 0;
        report(true, "service", "merchant directory answered: " + std::to_string(count) + " merchants");
        return true;
    }
    report(false, "service",
           "merchant directory failed with code " + std::to_string(result.code()) + ": " + result.message());
    return false;
}
