/*
 * Parses control-API JSON into scripted replies, checking every field and inferring a content type
 * when none is given. It keeps them in a list that request handling consults. take() returns a
 * copy of the first script, in insertion order, whose host, method and path prefix match. It
 * counts the use and removes the script once its remaining count reaches zero; a remaining of -1
 * never runs out. readFault and faultName convert the fault names in both directions over the same
 * set of names.
 */
#include "ScriptBook.h"

#include "Text.h"

#include <cctype>

namespace zelsim {
namespace {

// The match is exact and case-sensitive; an unknown name leaves fault untouched and returns false.
bool readFault(const std::string& name, Fault& fault) {
    static const std::pair<const char*, Fault> names[] = {{"none", Fault::None},
                                                          {"close", Fault::Close},
                                                          {"stall", Fault::Stall},
                                                          {"truncate", Fault::Truncate},
                                                          {"stallBody", Fault::StallBody},
                                                          {"reset", Fault::Reset},
                                                          {"endless", Fault::Endless},
                                                          {"hugeHeaders", Fault::HugeHeaders},
                                                          {"handleThenClose", Fault::HandleThenClose},
                                                          {"trickle", Fault::Trickle},
                                                          {"hold", Fault::Hold}};
    for (const auto& n : names) {
        if (name == n.first) {
            fault = n.second;
            return true;
        }
    }
    return false;
}

// An absent key keeps the caller's default. A present value must be a JSON integer within min to
// max inclusive and is cast to T only after that check.
template <typename T>
bool readInt(const nlohmann::ordered_json& doc, const char* key, T& out, long long min, long long max,
             std::string& error) {
    if (!doc.contains(key)) return true;
    const auto& v = doc[key];
    if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > max) {
        error = std::string("\"") + key + "\" must be an integer from " + std::to_string(min) + " to " +
                std::to_string(max);
        return false;
    }
    out = static_cast<T>(v.get<long long>());
    return true;
}

// An absent key leaves out unchanged; only a JSON boolean is accepted.
bool readBool(const nlohmann::ordered_json& doc, const char* key, bool& out, std::string& error) {
    if (!doc.contains(key)) return true;
    if (!doc[key].is_boolean()) {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    out = doc[key].get<bool>();
    return true;
}

// An absent key leaves out unchanged; any other type than a string is refused.
bool readText(const nlohmann::ordered_json& doc, const char* key, std::string& out, std::string& error) {
    if (!doc.contains(key)) return true;
    if (!doc[key].is_string()) {
        error = std::string("\"") + key + "\" must be a string";
        return false;
    }
    out = doc[key].get<std::string>();
    return true;
}

}  // namespace

const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::Close:
            return "close";
        case Fault::Stall:
            return "stall";
        case Fault::Truncate:
            return "truncate";
        case Fault::StallBody:
            return "stallBody";
        case Fault::Reset:
            return "reset";
        case Fault::Endless:
            return "endless";
        case Fault::HugeHeaders:
            return "hugeHeaders";
        case Fault::HandleThenClose:
            return "handleThenClose";
        case Fault::Trickle:
            return "trickle";
        case Fault::Hold:
            return "hold";
    }
    // Reached only for a value outside the listed enumerators.
    return "none";
}

bool ScriptedReply::fromJson(const nlohmann::ordered_json& doc, ScriptedReply& out, std::string& error) {
    if (!doc.is_object()) {
        error = "a script must be a JSON object";
        return false;
    }
    // The script is built in a local and assigned to out only on success, so a failed parse leaves
    // the caller's value as it was.
    ScriptedReply r;
    if (!readText(doc, "host", r.host, error) || !readText(doc, "method", r.method, error) ||
        !readText(doc, "path", r.path, error) || !readText(doc, "contentType", r.contentType, error)) {
        return false;
    }
    // An empty host matches both hosts in take.
    if (!r.host.empty() && r.host != "api" && r.host != "auth") {
        error = "\"host\" must be \"api\" or \"auth\"";
        return false;
    }
    // The method is upper-cased so that "get" matches GET in take.
    for (char& c : r.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The ranges cap delayMs at one hour, headerBytes at 64 MiB and byteDelayMs at one minute;
    // truncateMissing must be at least 1.
    if (!readInt(doc, "status", r.status, 100, 999, error) ||
        !readInt(doc, "delayMs", r.delayMs, 0, 3600 * 1000, error) ||
        !readInt(doc, "headerBytes", r.headerBytes, 0, 64LL * 1024 * 1024, error) ||
        !readInt(doc, "truncateMissing", r.truncateMissing, 1, 1LL << 40, error) ||
        !readInt(doc, "byteDelayMs", r.byteDelayMs, 0, 60 * 1000, error) ||
        !readInt(doc, "times", r.remaining, -1, 1LL << 40, error)) {
        return false;
    }
    // An explicit 0 is refused, since take only decrements positive counts and -1 means unlimited.
    if (r.remaining == 0) {
        error = "\"times\" must be -1 (for ever) or at least 1";
        return false;
    }
    bool close = false;
    if (!readBool(doc, "close", close, error) || !readBool(doc, "closeAfter", r.closeAfter, error) ||
        !readBool(doc, "passThrough", r.passThrough, error)) {
        return false;
    }
    if (doc.contains("fault")) {
        if (!doc["fault"].is_string() || !readFault(doc["fault"].get<std::string>(), r.fault)) {
            error =
                "\"fault\" must be one of none, close, stall, truncate, stallBody, reset, endless, hugeHeaders, "
                "handleThenClose, trickle, hold";
            return false;
        }
    }
    // "close" is shorthand for the close fault; together with "fault": "close" it is accepted,
    // with any other fault it is refused.
    if (close) {
        if (r.fault != Fault::None && r.fault != Fault::Close) {
            error = "\"close\" cannot be combined with another fault";
            return false;
        }
        r.fault = Fault::Close;
    }
    if (doc.contains("headers")) {
        if (!doc["headers"].is_object()) {
            error = "\"headers\" must be an object of strings";
            return false;
        }
        for (const auto& item : doc["headers"].items()) {
            if (!item.value().is_string()) {
                error = "\"headers\" must be an object of strings";
                return false;
            }
            const std::string& value = item.value().get_ref<const std::string&>();
            // Names holding a colon, CR or LF and values holding CR or LF are refused, so a script
            // cannot split the header block.
            if (item.key().empty() || item.key().find_first_of(":\r\n") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                error = "header names and values must not hold line breaks";
                return false;
            }
            // A Content-Type header moves into contentType, matched case-insensitively, but an
            // explicit "contentType" field read earlier wins.
            if (text::toLower(item.key()) == "content-type") {
                if (r.contentType.empty()) r.contentType = value;
            } else {
                r.headers.emplace_back(item.key(), value);
            }
        }
    }
    // bodyBase64 takes precedence over body. A non-string body is stored as serialized JSON, so
    // {"a":1} becomes that text.
    if (doc.contains("bodyBase64")) {
        if (!doc["bodyBase64"].is_string() || !text::base64Decode(doc["bodyBase64"].get<std::string>(), r.body)) {
            error = "\"bodyBase64\" must be Base64 text";
            return false;
        }
    } else if (doc.contains("body")) {
        const auto& body = doc["body"];
        r.body = body.is_string() ? body.get<std::string>() : body.dump();
    }
    // With status 404 and body " {...}", the first non-blank character is '{', giving
    // application/problem+json. A whitespace-only body falls to text/plain.
    if (r.contentType.empty() && !r.body.empty()) {
        const char first = r.body.find_first_not_of(" \t\r\n") == std::string::npos
                               ? ' '
                               : r.body[r.body.find_first_not_of(" \t\r\n")];
        if (first == '{' || first == '[') {
            r.contentType = r.status >= 400 ? "application/problem+json" : "application/json";
        } else {
            r.contentType = "text/plain";
        }
    }
    out = std::move(r);
    return true;
}

nlohmann::ordered_json ScriptedReply::toJson() const {
    nlohmann::ordered_json doc;
    doc["id"] = id;
    doc["host"] = host;
    doc["method"] = method;
    doc["path"] = path;
    doc["status"] = status;
    nlohmann::ordered_json h = nlohmann::ordered_json::object();
    for (const auto& kv : headers) h[kv.first] = kv.second;
    doc["headers"] = h;
    doc["contentType"] = contentType;
    doc["bodyLength"] = body.size();
    doc["delayMs"] = delayMs;
    doc["fault"] = faultName(fault);
    // byteDelayMs is reported only for the trickle fault, the one case where it is listed.
    if (fault == Fault::Trickle) doc["byteDelayMs"] = byteDelayMs;
    doc["closeAfter"] = closeAfter;
    doc["passThrough"] = passThrough;
    doc["remaining"] = remaining;
    doc["used"] = used;
    return doc;
}

uint64_t ScriptBook::add(ScriptedReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The id comes from the book's counter and used is reset, so values set by the caller are
    // ignored.
    reply.id = nextId_++;
    reply.used = 0;
    scripts_.push_back(std::move(reply));
    return scripts_.back().id;
}

std::optional<ScriptedReply> ScriptBook::take(const std::string& host, const std::string& method,
                                              const std::string& path, const std::string& query) {
    const std::string target = query.empty() ? path : path + "?" + query;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (!it->host.empty() && it->host != host) continue;
        if (!it->method.empty() && it->method != method) continue;
        // Matching uses the prefix of the path alone unless the script path holds '?'. A script
        // "/v1/x?a=1" matches "/v1/x?a=1&b=2" but not "/v1/x", while "/v1/x" also matches
        // "/v1/xyz".
        const bool withQuery = it->path.find('?') != std::string::npos;
        if (!text::startsWith(withQuery ? target : path, it->path)) continue;
        ++it->used;
        // The copy is taken after the increment, so the returned used counts this use, and before
        // a possible erase invalidates the iterator.
        ScriptedReply chosen = *it;
        // With times 2, the first take leaves 1 and the second reaches 0 and erases the script; -1
        // is never decremented.
        if (it->remaining > 0 && --it->remaining == 0) scripts_.erase(it);
        return chosen;
    }
    return std::nullopt;
}

void ScriptBook::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The id counter is kept, so ids stay unique across clears.
    scripts_.clear();
}

nlohmann::ordered_json ScriptBook::list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& s : scripts_) out.push_back(s.toJson());
    return out;
}

}  // namespace zelsim
