#ifndef TARVEX_ZELCONNECTOR_PARSEDFILECACHE_H
#define TARVEX_ZELCONNECTOR_PARSEDFILECACHE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/files/FileText.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tarvex {
namespace zelconnector {

// What the library derives from one of its small JSON files, kept while the
// file's text stays the same: the file is read on every load, as the library
// must see every change, but parsed only when its text differs from the last
// one parsed. Safe to share between threads.
template <typename Parsed>
class ParsedFileCache {
public:
    explicit ParsedFileCache(std::string path) : path_(std::move(path)) {}
    ParsedFileCache(const ParsedFileCache&) = delete;
    ParsedFileCache& operator=(const ParsedFileCache&) = delete;

    // `parse(document)` builds the record from the loaded document, or from
    // null when the file could not be loaded as JSON (JsonBody::loadFile
    // failed). A missing or empty file takes JsonBody::loadFile's own path,
    // with its log records, and is not kept.
    template <typename Parse>
    std::shared_ptr<const Parsed> load(Parse parse) {
        std::string text;
        const bool readable = FileText::read(path_, text) && !text.empty();
        if (readable) {
            std::lock_guard<std::mutex> guard(lock_);
            if (parsed_ && text == text_) return parsed_;
        }
        tarvex::tools::JsonFile document("");
        const bool loaded =
            readable ? document.unserialize(text, false) : http::body::JsonBody::loadFile(path_, document);
        std::shared_ptr<const Parsed> parsed = std::make_shared<const Parsed>(parse(loaded ? &document : nullptr));
        if (readable) {
            std::lock_guard<std::mutex> guard(lock_);
            parsed_ = parsed;
            text_ = std::move(text);
        }
        return parsed;
    }

    const std::string& path() const { return path_; }

private:
    const std::string path_;
    std::mutex& lock_ = ForkLocks::forInstance(ForkLocks::PARSED_FILE);
    std::string text_;
    std::shared_ptr<const Parsed> parsed_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
