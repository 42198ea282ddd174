// Every request the service hosts received, kept for the control API.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelsim {

struct RecordedRequest {
    uint64_t seq = 0;
    int64_t timeMs = 0;
    std::string host;
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int remotePort = 0;
    std::string clientSubject;
    uint64_t scriptId = 0;
    int status = 0;  // 0 until answered; -1 when dropped by a fault
};

class RequestLog {
public:
    // Keeps at most `capacity` records (0: no limit); the oldest go first.
    explicit RequestLog(std::size_t capacity = 0) : capacity_(capacity) {}

    uint64_t add(RecordedRequest request);
    void setOutcome(uint64_t seq, int status, uint64_t scriptId);
    // Requests with seq > `since`, of `host` when not empty.
    nlohmann::ordered_json list(const std::string& host, uint64_t since) const;
    std::size_t count(const std::string& host) const;
    void clear();

private:
    static nlohmann::ordered_json toJson(const RecordedRequest& r);

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<RecordedRequest> requests_;
    uint64_t nextSeq_ = 1;
};

}  // namespace zelsim
