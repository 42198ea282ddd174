/*
 * Serves receipt records per merchant: creation, search, fetch, file upload and download, download
 * links and share actions, all routed by handle() from the path below /v1/receipts. Each merchant
 * id owns a Book in which order keeps creation order for search and state, while byId holds the
 * records. One mutex guards all books; it is taken only after the request body and parameters have
 * been checked. Files are kept in memory per receipt type, and views describe them by size and
 * type without their bytes.
 */
#include "ReceiptService.h"

#include "JsonQuery.h"
#include "Paging.h"
#include "Text.h"

#include <regex>

namespace zelsim {
namespace {

using Json = nlohmann::ordered_json;

const std::string kReceipts = "/v1/receipts";

// The Allow header repeats the single method the route accepts.
SimReply methodNotAllowed(const char* allowed) {
    return SimReply::problem(405, "Method Not Allowed", std::string("Use ") + allowed).header("Allow", allowed);
}

// Client-chosen ids are limited to 1 to 128 characters of this set, so an id cannot add a slash to
// the Location path or a quote to the download filename.
bool isSafeId(const std::string& id) {
    static const std::regex re("^[A-Za-z0-9._-]{1,128}$");
    return std::regex_match(id, re);
}

// A string transactionId wins; a non-string one falls through to transaction.id. With neither, the
// result is an empty reference, which create never looks up.
std::string transactionRefOf(const Json& message) {
    if (message.contains("transactionId") && message["transactionId"].is_string()) {
        return message["transactionId"].get<std::string>();
    }
    if (message.contains("transaction") && message["transaction"].is_object() &&
        message["transaction"].contains("id") && message["transaction"]["id"].is_string()) {
        return message["transaction"]["id"].get<std::string>();
    }
    return "";
}

// Sniffs leading bytes: PDF, PNG and JPEG signatures first, then valid UTF-8 as text; compare on a
// shorter body simply fails to match.
std::string extensionOf(const std::string& bytes) {
    if (bytes.compare(0, 4, "%PDF") == 0) return ".pdf";
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ".png";
    if (bytes.compare(0, 3, "\xff\xd8\xff") == 0) return ".jpg";
    if (text::isValidUtf8(bytes)) return ".txt";
    return ".bin";
}

bool isReceiptType(const std::string& type) { return type == "MERCHANT" || type == "CONSUMER"; }

}  // namespace

ReceiptService::ReceiptService(SettingsStore& settings, std::string publicBase)
    : settings_(settings), publicBase_(std::move(publicBase)) {}

// The location is host-relative, for example /digital-receipt/v1/receipts/abc.
std::string ReceiptService::location(const std::string& id) const { return std::string(PREFIX) + kReceipts + "/" + id; }

SimReply ReceiptService::handle(const SimRequest& request, const TokenHolder& holder) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    if (path == kReceipts) {
        if (method != "POST") return methodNotAllowed("POST");
        return create(request, holder.merchantId);
    }
    // Matched before the generic id split, so /search is routed to search rather than looked up as
    // an id.
    if (path == kReceipts + "/search") {
        if (method != "POST") return methodNotAllowed("POST");
        return search(request, holder.merchantId);
    }
    if (!text::startsWith(path, kReceipts + "/")) {
        return SimReply::problem(404, "Not Found", "No resource at " + std::string(PREFIX) + path);
    }
    // For "/v1/receipts/abc/upload", rest is "abc/upload", id is "abc" and action is "upload";
    // with no slash, the action is empty and means the record itself.
    const std::string rest = path.substr(kReceipts.size() + 1);
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
    static const char* actions[] = {"", "upload", "download", "download-link", "share"};
    bool knownAction = false;
    // Deeper paths such as "abc/upload/x" give an unknown action and end in 404.
    for (const char* a : actions) knownAction = knownAction || action == a;
    if (id.empty() || !knownAction) {
        return SimReply::problem(404, "Not Found", "No resource at " + std::string(PREFIX) + path);
    }
    // upload and share change the receipt and need POST; the other actions only read and accept
    // GET or HEAD.
    const bool post = action == "upload" || action == "share";
    if (post && method != "POST") return methodNotAllowed("POST");
    if (!post && method != "GET" && method != "HEAD") return methodNotAllowed("GET");

    // The lock is held while the action runs, because each handler works on a reference into the
    // map.
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates an empty book for a merchant seen for the first time, so an unknown id
    // still answers 404.
    Book& book = books_[holder.merchantId];
    const auto it = book.byId.find(id);
    if (it == book.byId.end()) return SimReply::problem(404, "Not Found", "No receipt " + id);
    Receipt& receipt = it->second;
    if (action.empty()) return get(receipt);
    if (action == "upload") return upload(request, receipt);
    if (action == "download") return download(request, receipt);
    if (action == "download-link") return downloadLink(receipt);
    return share(request, receipt);
}

SimReply ReceiptService::create(const SimRequest& request, const std::string& merchantId) {
    // Parsing without exceptions yields a discarded value on malformed text, which is refused with
    // 400.
    const Json message = Json::parse(request.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return SimReply::problem(400, "Bad Request", "The request body must be a JSON object");
    }
    // Types default to an empty array and are not checked against MERCHANT or CONSUMER here;
    // downloadLink skips unknown ones later.
    Json types = Json::array();
    if (message.contains("types")) {
        if (!message["types"].is_array()) return SimReply::problem(400, "Bad Request", "\"types\" must be an array");
        for (const auto& t : message["types"]) {
            if (!t.is_string()) return SimReply::problem(400, "Bad Request", "\"types\" must hold texts");
            types.push_back(t);
        }
    }
    std::string id;
    if (message.contains("id")) {
        if (!message["id"].is_string() || !isSafeId(message["id"].get<std::string>())) {
            return SimReply::problem(400, "Bad Request", "\"id\" must be a text of letters, digits, '.', '_' or '-'");
        }
        id = message["id"].get<std::string>();
    }
    const std::string ref = transactionRefOf(message);

    // The duplicate check and the insert happen under one hold of the lock, so two concurrent
    // creations with the same id or reference cannot both succeed.
    std::lock_guard<std::mutex> lock(mutex_);
    Book& book = books_[merchantId];
    std::string existing;
    if (!id.empty() && book.byId.count(id)) existing = id;
    // Scans every receipt of the merchant. Non-empty references are unique within a book because a
    // repeat is refused, so at most one matches.
    if (existing.empty() && !ref.empty()) {
        for (const auto& r : book.byId) {
            if (r.second.transactionRef == ref) existing = r.first;
        }
    }
    if (!existing.empty()) {
        SimReply conflict = SimReply::problem(409, "Conflict", "Receipt already exists", ALREADY_EXISTS);
        conflict.header("Location", location(existing));
        return conflict;
    }
    // A random UUID is used only when the client sent no id.
    if (id.empty()) id = text::randomUuid();

    Receipt receipt;
    receipt.transactionRef = ref;
    receipt.doc["id"] = id;
    receipt.doc["types"] = types;
    // All other fields are copied verbatim, including the transaction fields; createdAt is set
    // afterwards and so replaces any client value.
    for (auto it = message.begin(); it != message.end(); ++it) {
        if (it.key() != "id" && it.key() != "types") receipt.doc[it.key()] = it.value();
    }
    receipt.doc["createdAt"] = text::isoTime(text::nowSeconds());
    book.order.push_back(id);
    // The document is copied before the receipt is moved into the map.
    const Json doc = receipt.doc;
    book.byId[id] = std::move(receipt);
    return SimReply::json(201, doc).header("Location", location(id));
}

// The files list follows map order by type name, so CONSUMER comes before MERCHANT, and it
// replaces any stored "files" field.
Json ReceiptService::view(const Receipt& receipt) {
    Json doc = receipt.doc;
    Json files = Json::array();
    for (const auto& f : receipt.files) {
        files.push_back({{"receiptType", f.first},
                         {"size", f.second.bytes.size()},
                         {"contentType", f.second.contentType},
                         {"uploadedAt", text::isoTime(f.second.uploadedAt)}});
    }
    doc["files"] = files;
    return doc;
}

SimReply ReceiptService::get(const Receipt& receipt) const { return SimReply::json(200, view(receipt)); }

SimReply ReceiptService::search(const SimRequest& request, const std::string& merchantId) {
    // An empty body is treated as an empty object filter.
    const Json filter = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
    if (filter.is_discarded() || !filter.is_object()) {
        return SimReply::problem(400, "Bad Request", "The search body must be a JSON object");
    }
    Paging paging;
    SimReply failure;
    // Paging is read before the lock is taken, so a bad parameter fails without touching the
    // books.
    if (!Paging::read(request, settings_.get().maxPageSize, 20, paging, failure)) return failure;
    std::lock_guard<std::mutex> lock(mutex_);
    const Book& book = books_[merchantId];
    std::vector<Json> found;
    // All matches are collected before paging: with 25 matches, offset 20 and limit 20, five items
    // come back and totalResults is 25.
    for (const auto& id : book.order) {
        const Receipt& r = book.byId.at(id);
        if (JsonQuery::matches(r.doc, filter)) found.push_back(view(r));
    }
    Json data = Json::array();
    for (std::size_t i = paging.offset; i < found.size() && data.size() < paging.limit; ++i) data.push_back(found[i]);
    return SimReply::json(200, Json{{"pagination", paging.toJson(found.size())}, {"data", data}});
}

SimReply ReceiptService::upload(const SimRequest& request, Receipt& receipt) {
    // The type comes from the query string and is not checked against the receipt's declared
    // types.
    const std::string type = request.param("receiptType");
    if (!isReceiptType(type)) {
        return SimReply::problem(400, "Bad Request", "\"receiptType\" must be MERCHANT or CONSUMER");
    }
    // Re-uploading the same type overwrites the file and answers 200 instead of 201.
    const bool replaced = receipt.files.count(type) != 0;
    ReceiptFile& file = receipt.files[type];
    file.bytes = request.body;
    // The stored content type is whatever the request sent, possibly empty.
    file.contentType = request.header("Content-Type");
    file.uploadedAt = text::nowSeconds();
    Json doc;
    doc["receiptId"] = receipt.doc["id"];
    doc["receiptType"] = type;
    doc["size"] = file.bytes.size();
    return SimReply::json(replaced ? 200 : 201, doc);
}

SimReply ReceiptService::download(const SimRequest& request, const Receipt& receipt) const {
    const std::string type = request.param("receiptType");
    if (!isReceiptType(type)) {
        return SimReply::problem(400, "Bad Request", "\"receiptType\" must be MERCHANT or CONSUMER");
    }
    const auto it = receipt.files.find(type);
    if (it == receipt.files.end()) return SimReply::problem(404, "Not Found", "No " + type + " file for this receipt");
    SimReply reply;
    reply.status = 200;
    reply.body = it->second.bytes;
    // The reply is always sent as octet-stream; only the filename extension reflects the sniffed
    // bytes.
    reply.contentType = "application/octet-stream";
    const std::string id = receipt.doc["id"].get<std::string>();
    reply.header("Content-Disposition",
                 "attachment; filename=\"receipt-" + type + "-" + id + extensionOf(it->second.bytes) + "\"");
    return reply;
}

SimReply ReceiptService::downloadLink(const Receipt& receipt) const {
    const std::string id = receipt.doc["id"].get<std::string>();
    // The URL is absolute, built from publicBase_, and ends in the receiptType query awaiting each
    // type.
    const std::string downloadBase = publicBase_ + kReceipts + "/" + id + "/download?receiptType=";
    Json links = Json::array();
    for (const auto& t : receipt.doc["types"]) {
        // Non-string or unknown types are skipped; a type listed twice yields two identical links.
        if (!t.is_string() || !isReceiptType(t.get<std::string>())) continue;
        links.push_back({{"receiptType", t}, {"url", downloadBase + t.get<std::string>()}});
    }
    Json doc;
    doc["receiptId"] = id;
    // The top-level url is the first link, or an empty string when the receipt lists no known
    // type.
    doc["url"] = links.empty() ? std::string() : links[0]["url"].get<std::string>();
    doc["links"] = links;
    doc["expiresAt"] = text::isoTime(text::nowSeconds() + 3600);
    return SimReply::json(200, doc);
}

SimReply ReceiptService::share(const SimRequest& request, Receipt& receipt) {
    const Json message = Json::parse(request.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return SimReply::problem(400, "Bad Request", "The request body must be a JSON object");
    }
    // Each share is appended with its time and the full message; only state() exposes them.
    receipt.shares.push_back({{"at", text::isoTime(text::nowSeconds())}, {"message", message}});
    return SimReply::empty(204);
}

void ReceiptService::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    books_.clear();
}

// Merchants appear in map key order and receipts in creation order, each with its share list added
// to the view.
nlohmann::ordered_json ReceiptService::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json doc = Json::object();
    for (const auto& b : books_) {
        Json list = Json::array();
        for (const auto& id : b.second.order) {
            const Receipt& r = b.second.byId.at(id);
            Json item = view(r);
            item["shares"] = r.shares;
            list.push_back(item);
        }
        doc[b.first] = list;
    }
    return doc;
}

}  // namespace zelsim
