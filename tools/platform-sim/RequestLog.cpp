/*
 * Keeps recorded requests in a deque in arrival order and turns them into JSON for listings. Each
 * record is stamped with a sequence number from a counter that clear never resets. A record is
 * added when a request arrives and updated by setOutcome once its status and script are known.
 * When a capacity is set, the oldest record is dropped to make room.
 */
#include "RequestLog.h"

#include "Text.h"

#include <algorithm>

namespace zelsim {

uint64_t RequestLog::add(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    request.seq = nextSeq_++;
    // With capacity 3 holding seq 1 to 3, adding seq 4 drops seq 1 first.
    if (capacity_ > 0 && requests_.size() >= capacity_) requests_.pop_front();
    requests_.push_back(std::move(request));
    return requests_.back().seq;
}

void RequestLog::setOutcome(uint64_t seq, int status, uint64_t scriptId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sequence numbers grow, so a binary search finds the record (if not cleared meanwhile).
    auto it = std::lower_bound(requests_.begin(), requests_.end(), seq,
                               [](const RecordedRequest& r, uint64_t s) { return r.seq < s; });
    // A record already pushed out by the capacity limit is left untouched as well.
    if (it != requests_.end() && it->seq == seq) {
        it->status = status;
        it->scriptId = scriptId;
    }
}

nlohmann::ordered_json RequestLog::toJson(const RecordedRequest& r) {
    nlohmann::ordered_json doc;
    doc["seq"] = r.seq;
    doc["timeMs"] = r.timeMs;
    doc["host"] = r.host;
    doc["method"] = r.method;
    doc["path"] = r.path;
    doc["query"] = r.query;
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    // Repeated header names are joined with ", " in arrival order: two Accept headers "a" and "b"
    // become "a, b". Names match case-sensitively.
    for (const auto& h : r.headers) {
        if (headers.contains(h.first)) {
            headers[h.first] = headers[h.first].get<std::string>() + ", " + h.second;
        } else {
            headers[h.first] = h.second;
        }
    }
    doc["headers"] = headers;
    if (text::isValidUtf8(r.body)) {
        doc["body"] = r.body;
    } else {
        // A readable approximation next to the exact bytes.
        std::string readable;
        readable.reserve(r.body.size());
        for (unsigned char c : r.body) readable.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        doc["body"] = readable;
        doc["body_base64"] = text::base64Encode(r.body);
    }
    doc["bodyLength"] = r.body.size();
    doc["remotePort"] = r.remotePort;
    doc["clientSubject"] = r.clientSubject;
    doc["scriptId"] = r.scriptId;
    doc["status"] = r.status;
    return doc;
}

nlohmann::ordered_json RequestLog::list(const std::string& host, uint64_t since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : requests_) {
        // since is exclusive: passing the last seq seen returns only newer records, and 0 returns
        // all.
        if (r.seq <= since) continue;
        if (!host.empty() && r.host != host) continue;
        out.push_back(toJson(r));
    }
    return out;
}

std::size_t RequestLog::count(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests_) {
        // An empty host counts every record.
        if (host.empty() || r.host == host) ++n;
    }
    return n;
}

// nextSeq_ is kept, so sequence numbers keep rising across clears, as the binary search in
// setOutcome and the since filter require.
void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

}  // namespace zelsim
