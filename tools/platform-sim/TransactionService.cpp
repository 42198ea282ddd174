/*
 * Serves the /v1/transactions routes of the simulated API from in-memory ledgers, one per merchant
 * id taken from the token holder. handle picks a route by path and method; create stores
 * documents, list and search gather document pointers and share page for paging, and fields,
 * fieldValues and byId read the same ledger. One mutex guards every ledger, reset clears them and
 * state dumps them. Each route indexes ledgers_ with operator[], so a merchant's empty ledger is
 * created on first access.
 */
#include "TransactionService.h"

#include "JsonQuery.h"
#include "Paging.h"
#include "Text.h"

namespace zelsim {
namespace {

using Json = nlohmann::ordered_json;

const std::string kTransactions = "/v1/transactions";
const std::string kFieldsPrefix = "/v1/transactions/search/fields/";

SimReply methodNotAllowed(const char* allowed) {
    return SimReply::problem(405, "Method Not Allowed", std::string("Use ") + allowed).header("Allow", allowed);
}

// Keeps only the top-level scalar members (strings, numbers, booleans, null) and drops nested
// objects and arrays; search without details returns these summaries.
Json summaryOf(const Json& doc) {
    Json out = Json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_object() && !it.value().is_array()) out[it.key()] = it.value();
    }
    return out;
}

// Strings are used as they are and other values by their JSON text, so the number 12 becomes "12"
// for substring matching.
std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

TransactionService::TransactionService(SettingsStore& settings) : settings_(settings) {}

SimReply TransactionService::handle(const SimRequest& request, const TokenHolder& holder) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    const std::string& merchant = holder.merchantId;
    if (path == kTransactions) {
        if (method == "POST") return create(request, merchant);
        if (method == "GET" || method == "HEAD") return list(request, merchant);
        return methodNotAllowed("GET, POST");
    }
    // The details path returns whole documents, the plain search path returns summaries.
    if (path == kTransactions + "/search" || path == kTransactions + "/search/details") {
        if (method != "POST") return methodNotAllowed("POST");
        return search(request, merchant, path == kTransactions + "/search/details");
    }
    if (path == kTransactions + "/search/fields") {
        if (method != "GET" && method != "HEAD") return methodNotAllowed("GET");
        return fields(merchant);
    }
    if (text::startsWith(path, kFieldsPrefix)) {
        const std::string rest = path.substr(kFieldsPrefix.size());
        const std::string suffix = "/values";
        // The rest must end in "/values" with something before it, and its only '/' must be the
        // suffix's, so ".../fields/amount/values" names field "amount" while
        // ".../fields/a/b/values" falls through to the id check below, which also refuses it and
        // ends in 404.
        if (rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            rest.find('/') == rest.size() - suffix.size()) {
            if (method != "GET" && method != "HEAD") return methodNotAllowed("GET");
            return fieldValues(request, merchant, rest.substr(0, rest.size() - suffix.size()));
        }
    }
    if (text::startsWith(path, kTransactions + "/")) {
        const std::string id = path.substr(kTransactions.size() + 1);
        if (!id.empty() && id.find('/') == std::string::npos) {
            if (method != "GET" && method != "HEAD") return methodNotAllowed("GET");
            return byId(merchant, id);
        }
    }
    return SimReply::problem(404, "Not Found", "No resource at " + std::string(PREFIX) + path);
}

SimReply TransactionService::create(const SimRequest& request, const std::string& merchantId) {
    // The idempotency lookup comes before the body is parsed, so a repeated key returns the stored
    // reply even when the new body differs or is invalid.
    const std::string key = request.header(IDEMPOTENCY_HEADER);
    if (key.empty()) {
        return SimReply::problem(400, "Bad Request", std::string("The ") + IDEMPOTENCY_HEADER + " header is required");
    }
    // Holding the lock from lookup to storing keeps two requests with the same key from both
    // creating a transaction.
    std::lock_guard<std::mutex> lock(mutex_);
    Ledger& ledger = ledgers_[merchantId];
    const auto replay = ledger.byIdempotencyKey.find(key);
    if (replay != ledger.byIdempotencyKey.end()) {
        // The stored 201 reply is copied, with the same id and Location, and only the copy carries
        // the replay header.
        SimReply again = replay->second;
        again.header("X-ZEL-Idempotent-Replayed", "true");
        return again;
    }
    // Parsing without exceptions yields a discarded value on bad JSON; a rejected body is not
    // stored under the key, so a retry with the same key can still create.
    const Json message = Json::parse(request.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return SimReply::problem(400, "Bad Request", "The request body must be a JSON object");
    }
    Json doc;
    const std::string id = text::randomUuid();
    doc["id"] = id;
    for (auto it = message.begin(); it != message.end(); ++it) {
        // A client "id" is ignored and the generated UUID stays first; other members keep the
        // client's order because the JSON type is ordered.
        if (it.key() != "id") doc[it.key()] = it.value();
    }
    doc["createdAt"] = text::isoTime(text::nowSeconds());
    // byId maps to the position in items, which stays valid because items only grows until reset
    // clears both.
    ledger.byId[id] = ledger.items.size();
    ledger.items.push_back(doc);
    SimReply reply = SimReply::json(201, doc);
    reply.header("Location", std::string(PREFIX) + kTransactions + "/" + id);
    ledger.byIdempotencyKey[key] = reply;
    return reply;
}

SimReply TransactionService::page(const SimRequest& request, const std::vector<const Json*>& found, bool details) {
    Paging paging;
    SimReply failure;
    // When Paging::read refuses the paging parameters, the failure reply it filled is returned
    // unchanged.
    if (!Paging::read(request, settings_.get().maxPageSize, 20, paging, failure)) return failure;
    Json data = Json::array();
    // Copies from the offset until the limit is reached or the matches run out; with 45 matches,
    // offset 40 and limit 20, five items come back, and an offset past the end gives an empty
    // array.
    for (std::size_t i = paging.offset; i < found.size() && data.size() < paging.limit; ++i) {
        data.push_back(details ? *found[i] : summaryOf(*found[i]));
    }
    Json doc;
    // The pagination block gets the full match count, not the size of this page.
    doc["pagination"] = paging.toJson(found.size());
    doc["data"] = data;
    return SimReply::json(200, doc);
}

SimReply TransactionService::search(const SimRequest& request, const std::string& merchantId, bool details) {
    // An empty body is treated as an empty filter object.
    const Json filter = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
    if (filter.is_discarded() || !filter.is_object()) {
        return SimReply::problem(400, "Bad Request", "The search body must be a JSON object");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointers point into items and are used only under this lock, since page runs before it
    // is released, so the vector cannot change under them.
    std::vector<const Json*> found;
    for (const auto& doc : ledgers_[merchantId].items) {
        if (JsonQuery::matches(doc, filter)) found.push_back(&doc);
    }
    return page(request, found, details);
}

SimReply TransactionService::list(const SimRequest& request, const std::string& merchantId) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const Json*> found;
    for (const auto& doc : ledgers_[merchantId].items) found.push_back(&doc);
    return page(request, found, true);
}

SimReply TransactionService::fields(const std::string& merchantId) {
    // std::map sorts the paths and merges repeats across documents; the reply is built after the
    // lock is released.
    std::map<std::string, std::string> paths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& doc : ledgers_[merchantId].items) JsonQuery::scalarPaths(doc, paths);
    }
    Json data = Json::array();
    for (const auto& p : paths) data.push_back({{"id", p.first}, {"type", p.second}});
    return SimReply::json(200, Json{{"data", data}});
}

SimReply TransactionService::fieldValues(const SimRequest& request, const std::string& merchantId,
                                         const std::string& field) {
    // The filter is lower-cased for a case-insensitive substring match; an empty value keeps every
    // value.
    const std::string wanted = text::toLower(request.param("value"));
    std::lock_guard<std::mutex> lock(mutex_);
    bool known = false;
    Json data = Json::array();
    for (const auto& doc : ledgers_[merchantId].items) {
        const Json* v = JsonQuery::at(doc, field);
        if (!v || v->is_object() || v->is_array() || v->is_null()) continue;
        // known is set before the filter is applied, so a field that has values but no match gives
        // 200 with empty data rather than 404.
        known = true;
        if (!wanted.empty() && text::toLower(textOf(*v)).find(wanted) == std::string::npos) continue;
        bool seen = false;
        // Repeats are removed by JSON equality in first-seen order, so the number 1 and the string
        // "1" both appear.
        for (const auto& d : data) seen = seen || d == *v;
        if (!seen) data.push_back(*v);
    }
    if (!known) return SimReply::problem(404, "Not Found", "Unknown search field " + field);
    return SimReply::json(200, Json{{"field", field}, {"data", data}});
}

SimReply TransactionService::byId(const std::string& merchantId, const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Ledger& ledger = ledgers_[merchantId];
    const auto it = ledger.byId.find(id);
    if (it == ledger.byId.end()) return SimReply::problem(404, "Not Found", "No transaction " + id);
    // The stored document is returned in full, not summarized.
    return SimReply::json(200, ledger.items[it->second]);
}

void TransactionService::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Idempotency keys go with the ledgers, so a key repeated after a reset creates a new
    // transaction.
    ledgers_.clear();
}

nlohmann::ordered_json TransactionService::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json doc = Json::object();
    // Only the items are dumped, keyed by merchant id; the id index and the stored idempotent
    // replies are left out.
    for (const auto& l : ledgers_) {
        Json items = Json::array();
        for (const auto& t : l.second.items) items.push_back(t);
        doc[l.first] = items;
    }
    return doc;
}

}  // namespace zelsim
