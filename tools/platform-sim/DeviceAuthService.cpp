/*
 * Serves device registration, refresh-token exchange and a paged merchant list under PREFIX, and
 * checks the bearer tokens it has signed. handle strips PREFIX and routes by path and method.
 * Registration and refresh both go through issueAccessToken, which gives each merchant a lasting
 * store id and each physical device a lasting logical id, then signs the claims with the shared
 * JwtSigner. Registrations (keyed by refresh token), identities and the issued-token log share one
 * mutex, which reset clears and state reports. authenticate reads the signed claims back into a
 * TokenHolder for the other services.
 */
#include "DeviceAuthService.h"

#include "Paging.h"
#include "Text.h"

#include <regex>

namespace zelsim {
namespace {

// Group 1 captures the merchant id and group 2 the operation. For example,
// /v1/p720/merchants/abc/token gives abc and token. [^/]+ keeps the id to a single path segment.
const std::regex& merchantPath() {
    static const std::regex re("^/v1/p720/merchants/([^/]+)/(device-registration|token)$");
    return re;
}

// Accepts the 8-4-4-4-12 hex layout in either case, without checking the version or variant
// digits.
bool isUuid(const std::string& id) {
    static const std::regex re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(id, re);
}

SimReply oauthError(int status, const std::string& error, const std::string& detail) {
    // Only status 401 is titled Unauthorized; every other status is titled Bad Request.
    SimReply reply = SimReply::problem(status, status == 401 ? "Unauthorized" : "Bad Request", detail);
    // Keep the OAuth 2.0 error code visible beside the problem fields.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(reply.body);
    doc["error"] = error;
    // ordered_json keeps insertion order, so the dumped body holds the problem members first and
    // error last.
    reply.body = doc.dump();
    return reply;
}

}  // namespace

DeviceAuthService::DeviceAuthService(JwtSigner& signer, SettingsStore& settings, std::string issuer)
    : signer_(signer), settings_(settings), issuer_(std::move(issuer)) {}

SimReply DeviceAuthService::handle(const SimRequest& request) {
    // Requests outside PREFIX get a 404 that names the path as it was received.
    if (!text::startsWith(request.path, PREFIX)) {
        return SimReply::problem(404, "Not Found", "No resource at " + request.path);
    }
    // From here on, path is relative to PREFIX. For example,
    // /device-authentication/v1/p720/merchants becomes /v1/p720/merchants.
    const std::string path = request.path.substr(std::string(PREFIX).size());
    if (path == "/v1/p720/merchants") {
        // HEAD is accepted and handled exactly like GET, although the Allow header names only GET.
        if (request.method != "GET" && request.method != "HEAD") {
            return SimReply::problem(405, "Method Not Allowed", "Use GET").header("Allow", "GET");
        }
        return merchants(request);
    }
    std::smatch m;
    if (std::regex_match(path, m, merchantPath())) {
        if (request.method != "POST") {
            return SimReply::problem(405, "Method Not Allowed", "Use POST").header("Allow", "POST");
        }
        const std::string merchantId = m[1].str();
        // The id is checked after the method. A GET on a malformed id therefore gets 405 rather
        // than 400.
        if (!isUuid(merchantId)) {
            return SimReply::problem(400, "Bad Request", "The merchant identifier must be a UUID");
        }
        // The regex allows only two operations, so any match that is not token is
        // device-registration.
        return m[2].str() == "token" ? token(request, merchantId) : registerDevice(request, merchantId);
    }
    return SimReply::problem(404, "Not Found", "No resource at " + request.path);
}

std::string DeviceAuthService::issueAccessToken(const Registration& registration, const std::string& grant,
                                                const Settings& settings, int64_t now) {
    // operator[] creates the merchant's identity on first use. Its store id is made once and then
    // reused for every later token of that merchant, until reset.
    MerchantIdentity& identity = identities_[registration.merchantId];
    if (identity.storeId.empty()) identity.storeId = text::randomUuid();
    // Logical ids are keyed by physical device id within the merchant, so registering the same
    // device again keeps its logical id. An empty clientDeviceId is also a single shared key.
    std::string& logicalId = identity.logicalDeviceIds[registration.physicalDeviceId];
    if (logicalId.empty()) logicalId = text::randomUuid();

    nlohmann::ordered_json claims;
    claims["iss"] = issuer_;
    claims["sub"] = registration.clientId;
    claims["merchant_id"] = registration.merchantId;
    claims["store_id"] = identity.storeId;
    claims["parent"] = {{"type", "logical-device"}, {"id", logicalId}};
    claims["device_id"] = registration.physicalDeviceId;
    claims["client_id"] = registration.clientId;
    claims["scope"] = "offline_access";
    claims["iat"] = now;
    // The token's exp and the logged expiry both add settings.tokenLifetime to now, so they agree
    // with the expires_in sent in the reply.
    claims["exp"] = now + settings.tokenLifetime;
    claims["jti"] = text::randomUuid();
    std::string token = signer_.sign(claims);
    // Each token is logged, for both grants. The log only grows until reset.
    issued_.push_back(
        {registration.merchantId, registration.clientId, grant, token, now, now + settings.tokenLifetime});
    return token;
}

SimReply DeviceAuthService::registerDevice(const SimRequest& request, const std::string& merchantId) {
    // The settings are copied into a local value, so the whole request works from one snapshot.
    const Settings settings = settings_.get();
    // When knownMerchantsOnly is off, any merchant id shaped as a UUID may register.
    if (settings.knownMerchantsOnly) {
        bool known = false;
        for (const auto& m : settings.merchants) known = known || m.id == merchantId;
        if (!known) return SimReply::problem(404, "Not Found", "Unknown merchant " + merchantId);
    }
    const int64_t now = text::nowSeconds();
    Registration registration;
    registration.merchantId = merchantId;
    registration.clientId = "p720-" + text::randomHex(8);
    registration.refreshToken = text::randomHex(32);
    // The physical device id comes from the TLS client certificate. The request body plays no part
    // in registration.
    registration.physicalDeviceId = request.clientDeviceId;
    registration.createdAt = now;
    // A lifetime of zero or less leaves refreshExpiresAt at 0, meaning the token never expires.
    // The reply then also omits refresh_expires_in.
    if (settings.refreshTokenLifetime > 0) registration.refreshExpiresAt = now + settings.refreshTokenLifetime;

    // One lock covers both issuing the token and storing the registration, so state never sees one
    // without the other.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string access = issueAccessToken(registration, "registration", settings, now);
    registrations_[registration.refreshToken] = registration;

    nlohmann::ordered_json doc;
    doc["access_token"] = access;
    doc["expires_in"] = settings.tokenLifetime;
    doc["token_type"] = "Bearer";
    doc["client_id"] = registration.clientId;
    doc["refresh_token"] = registration.refreshToken;
    doc["scope"] = {{"value", "offline_access"}};
    if (settings.refreshTokenLifetime > 0) doc["refresh_expires_in"] = settings.refreshTokenLifetime;
    // The status is 201 because a registration was created. no-store asks caches not to keep the
    // tokens.
    return SimReply::json(201, doc).header("Cache-Control", "no-store");
}

SimReply DeviceAuthService::token(const SimRequest& request, const std::string& merchantId) {
    // Content-Type is compared in lower case and by prefix, so a parameter such as charset is
    // still accepted.
    const std::string contentType = text::toLower(request.header("Content-Type"));
    if (!text::startsWith(contentType, "application/x-www-form-urlencoded")) {
        return SimReply::problem(415, "Unsupported Media Type", "The token request must be form-encoded");
    }
    const auto form = text::parseForm(request.body);
    // A form field that is absent reads as empty text.
    auto field = [&](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    // The grant type is checked before anything else. A form with neither a grant type nor a
    // refresh token therefore fails as unsupported_grant_type.
    if (field("grant_type") != "refresh_token") {
        return oauthError(400, "unsupported_grant_type", "Only the refresh_token grant is supported");
    }
    const Settings settings = settings_.get();
    const int64_t now = text::nowSeconds();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = registrations_.find(field("refresh_token"));
    // A refresh token registered under another merchant gets the same answer as one that was never
    // issued.
    if (it == registrations_.end() || it->second.merchantId != merchantId) {
        return oauthError(401, "invalid_grant", "Unknown refresh token");
    }
    if (it->second.clientId != field("client_id")) {
        return oauthError(401, "invalid_client", "The client identifier does not match the refresh token");
    }
    // Expiry is tested only after the merchant and client match. A token counts as expired from
    // the exact second of refreshExpiresAt.
    if (it->second.refreshExpiresAt != 0 && it->second.refreshExpiresAt <= now) {
        return oauthError(401, "invalid_grant", "The refresh token has expired");
    }
    // The registration is left unchanged and no new refresh token is returned, so the same refresh
    // token can be used again. Each use issues a fresh access token with the current
    // tokenLifetime.
    const std::string access = issueAccessToken(it->second, "refresh_token", settings, now);
    nlohmann::ordered_json doc;
    doc["access_token"] = access;
    doc["expires_in"] = settings.tokenLifetime;
    doc["token_type"] = "Bearer";
    doc["scope"] = {{"value", "offline_access"}};
    return SimReply::json(200, doc).header("Cache-Control", "no-store");
}

SimReply DeviceAuthService::merchants(const SimRequest& request) const {
    const Settings settings = settings_.get();
    Paging paging;
    SimReply failure;
    // maxPageSize and 20 are passed to Paging::read. When it refuses the request, its failure
    // reply is returned as it is.
    if (!Paging::read(request, settings.maxPageSize, 20, paging, failure)) return failure;
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    // Copies at most limit merchants, starting at offset. An offset past the end gives an empty
    // page: for example, offset 40 with 30 merchants gives no data, while the pagination still
    // reports the total of 30.
    for (std::size_t i = paging.offset; i < settings.merchants.size() && data.size() < paging.limit; ++i) {
        data.push_back({{"id", settings.merchants[i].id}, {"name", settings.merchants[i].name}});
    }
    nlohmann::ordered_json doc;
    doc["pagination"] = paging.toJson(settings.merchants.size());
    doc["data"] = data;
    return SimReply::json(200, doc);
}

bool DeviceAuthService::authenticate(const std::string& authorization, TokenHolder& holder, SimReply& failure) const {
    auto reject = [&](const std::string& detail) {
        failure = SimReply::problem(401, "Unauthorized", detail);
        failure.header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + detail + "\"");
        return false;
    };
    // An absent header gets a bare Bearer challenge with no error code, unlike every later
    // rejection.
    if (authorization.empty()) {
        failure = SimReply::problem(401, "Unauthorized", "Missing bearer token");
        failure.header("WWW-Authenticate", "Bearer");
        return false;
    }
    // The scheme is matched without regard to case over seven characters, the space included. A
    // value shorter than seven characters yields less text and fails here, so substr(7) below
    // always has input to work on.
    if (text::toLower(authorization.substr(0, 7)) != "bearer ") return reject("Not a bearer token");
    const std::string token = authorization.substr(7);
    nlohmann::json claims;
    std::string error;
    // The signer's error text becomes both the problem detail and the error_description.
    if (!signer_.verify(token, claims, error)) return reject(error);
    // Expiry is enforced here, not by verify. exp must be an integer greater than now, so a token
    // is rejected from its exact exp second.
    if (!claims.contains("exp") || !claims["exp"].is_number_integer() ||
        claims["exp"].get<int64_t>() <= text::nowSeconds()) {
        return reject("The access token has expired");
    }
    if (!claims.contains("merchant_id") || !claims["merchant_id"].is_string()) return reject("Token without merchant");
    holder.merchantId = claims["merchant_id"].get<std::string>();
    // The claims other than merchant_id are optional and default to empty text.
    holder.storeId = claims.value("store_id", "");
    holder.physicalDeviceId = claims.value("device_id", "");
    holder.clientId = claims.value("client_id", "");
    if (claims.contains("parent") && claims["parent"].is_object()) {
        holder.logicalDeviceId = claims["parent"].value("id", "");
    }
    return true;
}

void DeviceAuthService::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing identities means devices get new store and logical ids afterwards. authenticate
    // never consults these maps, so tokens signed earlier still verify while the signer's key is
    // unchanged.
    identities_.clear();
    registrations_.clear();
    issued_.clear();
}

nlohmann::ordered_json DeviceAuthService::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::ordered_json doc;
    nlohmann::ordered_json tokens = nlohmann::ordered_json::array();
    // Tokens are listed in issue order. Registrations follow the map's order of refresh tokens,
    // and merchants follow the order of their ids.
    for (const auto& t : issued_) {
        tokens.push_back({{"merchantId", t.merchantId},
                          {"clientId", t.clientId},
                          {"grant", t.grant},
                          {"accessToken", t.accessToken},
                          {"issuedAt", t.issuedAt},
                          {"expiresAt", t.expiresAt}});
    }
    doc["tokens"] = tokens;
    nlohmann::ordered_json registrations = nlohmann::ordered_json::array();
    for (const auto& r : registrations_) {
        registrations.push_back({{"merchantId", r.second.merchantId},
                                 {"clientId", r.second.clientId},
                                 {"refreshToken", r.second.refreshToken},
                                 {"physicalDeviceId", r.second.physicalDeviceId},
                                 {"refreshExpiresAt", r.second.refreshExpiresAt},
                                 {"createdAt", r.second.createdAt}});
    }
    doc["registrations"] = registrations;
    nlohmann::ordered_json merchants = nlohmann::ordered_json::object();
    for (const auto& m : identities_) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::object();
        for (const auto& d : m.second.logicalDeviceIds) devices[d.first] = d.second;
        merchants[m.first] = {{"storeId", m.second.storeId}, {"logicalDevices", devices}};
    }
    doc["merchants"] = merchants;
    return doc;
}

}  // namespace zelsim
