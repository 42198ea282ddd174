#include "zelplatform/ll_network.h"

#include "fork_locks.h"
#include "settings_dir.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>

namespace {

struct Link {
    int id;
    unsigned int upStatus;
    const char* name;
};

constexpr Link LINKS[] = {
    {9, 0x03000A00u, "pcl0"},
    {30, 0x01000701u, "eth0"},
    {41, 0x03000500u, "gprs0"},
    {50, 0x03000801u, "wlan0"},
};

constexpr size_t LINKS_FILE_LIMIT = 16 * 1024;

const Link* findLink(int id) {
    for (const Link& link : LINKS) {
        if (link.id == id) return &link;
    }
    return nullptr;
}

unsigned int downStatus(const Link& link) { return link.upStatus & 0xFF000000u; }

enum class Source {
    Missing,
    Unreadable,
    Read
};

// What tells one version of a file from another without reading it.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static Stamp of(const struct stat& info) {
        return Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const Stamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// A file changed this many seconds or less before it was read may change
// again within the same tick of the file system's clock, keeping its stamp:
// its content is not kept, but read again on the next query.
constexpr time_t SETTLED_SECONDS = 2;

bool settled(const Stamp& stamp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t latest = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    return latest < now.tv_sec - SETTLED_SECONDS;
}

// links.json as last read: the links named "up", and whether the text was a
// JSON object. Every query looks at the file's stamp; the file is read and
// parsed again only when the stamp changed (or was too recent to go by).
struct LinksFile {
    std::mutex& lock = zelplatform::forkLock(zelplatform::ForkLock::Links);
    std::string path;
    Stamp stamp;
    bool kept = false;
    bool valid = false;
    std::set<std::string> up;
};

LinksFile& linksFile() {
    static LinksFile* const instance = new LinksFile();  // queried while the process exits too
    return *instance;
}

void parseLinks(const std::string& text, LinksFile& file) {
    file.up.clear();
    nlohmann::json links = nlohmann::json::parse(text, nullptr, false);
    file.valid = !links.is_discarded() && links.is_object();
    if (!file.valid) return;
    for (auto it = links.begin(); it != links.end(); ++it) {
        if (it->is_string() && it->get<std::string>() == "up") file.up.insert(it.key());
    }
}

// links.json names the links that are up; "up" is the only value taken as up.
Source upFromLinksFile(const Link& link, bool& up) {
    const std::string path = zelplatform::settingsDirectory() + "/links.json";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Source::Missing;
    const Stamp stamp = Stamp::of(info);
    LinksFile& file = linksFile();
    std::lock_guard<std::mutex> guard(file.lock);
    if (!file.kept || !(file.stamp == stamp) || file.path != path) {
        file.kept = false;
        std::string text;
        if (!zelplatform::readSmallFile(path, LINKS_FILE_LIMIT, text)) return Source::Unreadable;
        parseLinks(text, file);
        // The stamp taken before the read: a change during the read gives
        // another stamp, and the next query reads again.
        file.path = path;
        file.stamp = stamp;
        file.kept = settled(stamp);
    }
    up = file.up.count(link.name) != 0;
    return file.valid ? Source::Read : Source::Unreadable;
}

bool upFromSystem(const Link& link) {
    std::string state;
    if (!zelplatform::readSmallFile(std::string("/sys/class/net/") + link.name + "/operstate", 256, state)) {
        return false;
    }
    while (!state.empty() && std::isspace(static_cast<unsigned char>(state.back()))) state.pop_back();
    return state == "up";
}

}  // namespace

extern "C" int LL_Network_GetStatus(int network, unsigned int* status) {
    const Link* link = findLink(network);
    if (link == nullptr || status == nullptr) return -1;
    bool up = false;
    switch (upFromLinksFile(*link, up)) {
        case Source::Unreadable:
            return -1;
        case Source::Missing:
            up = upFromSystem(*link);
            break;
        case Source::Read:
            break;
    }
    *status = up ? link->upStatus : downStatus(*link);
    return 0;
}
