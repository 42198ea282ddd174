#include "zelplatform/ll_network.h"

#include "settings_dir.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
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

// Whether links.json, given as `text`, names the link "up"; false when the
// text is not a JSON object. The file is read on every query but parsed
// again only when its text changed.
bool linkUp(const std::string& text, const char* name, bool& up) {
    static std::mutex lock;
    static std::string lastText;
    static bool lastValid = false;
    static std::set<std::string> lastUp;
    std::lock_guard<std::mutex> guard(lock);
    if (text != lastText) {
        lastUp.clear();
        nlohmann::json links = nlohmann::json::parse(text, nullptr, false);
        lastValid = !links.is_discarded() && links.is_object();
        if (lastValid) {
            for (auto it = links.begin(); it != links.end(); ++it) {
                if (it->is_string() && it->get<std::string>() == "up") lastUp.insert(it.key());
            }
        }
        lastText = text;
    }
    up = lastUp.count(name) != 0;
    return lastValid;
}

// links.json names the links that are up; "up" is the only value taken as up.
Source upFromLinksFile(const Link& link, bool& up) {
    const std::string path = zelplatform::settingsDirectory() + "/links.json";
    std::string text;
    errno = 0;
    if (!zelplatform::readSmallFile(path, LINKS_FILE_LIMIT, text)) {
        // Read first and ask only on failure: this runs for every transfer.
        struct stat info {};
        return errno != 0 && ::stat(path.c_str(), &info) != 0 ? Source::Missing : Source::Unreadable;
    }
    return linkUp(text, link.name, up) ? Source::Read : Source::Unreadable;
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
