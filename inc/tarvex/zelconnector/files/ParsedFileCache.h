#ifndef TARVEX_ZELCONNECTOR_PARSEDFILECACHE_H
#define TARVEX_ZELCONNECTOR_PARSEDFILECACHE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/files/FileStamp.h"
#include "tarvex/zelconnector/files/FileText.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tarvex {
namespace zelconnector {

// What the library derives from one of its small JSON files, kept while the
// file stays the same: the library must see every change at its next load, so
// the file is read again unless its stamp (FileStamp: inode, size, times) is
// the one of the last read and the file had settled before that read; a text
// read again is parsed only when it differs from the last one parsed. Safe to
// share between threads.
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
        struct stat current {};
        return load(parse, ::stat(path_.c_str(), &current) == 0 ? FileStamp(current) : FileStamp());
    }

    // The same, with the file's status just taken by the caller (stat(2), or
    // lstat(2) of a regular file).
    template <typename Parse>
    std::shared_ptr<const Parsed> load(Parse parse, const struct stat& current) {
        return load(parse, FileStamp(current));
    }

    // True when the file is still the one last read whole, unchanged since:
    // it could be opened and read at its present status.
    bool unchanged(const struct stat& current) {
        std::lock_guard<std::mutex> guard(lock_);
        return parsed_ && settled_ && stamp_ == FileStamp(current);
    }

    const std::string& path() const { return path_; }

private:
    template <typename Parse>
    std::shared_ptr<const Parsed> load(Parse parse, const FileStamp& current) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (parsed_ && settled_ && stamp_ == current) return parsed_;
        }
        const struct timespec readAt = FileStamp::now();
        std::string text;
        struct stat info {};
        const bool readable = FileText::read(path_, text, info) && !text.empty();
        const FileStamp stamp(info);
        if (readable) {
            std::lock_guard<std::mutex> guard(lock_);
            if (parsed_ && text == text_) {
                keep(stamp, readAt);
                return parsed_;
            }
        }
        tarvex::tools::JsonFile document("");
        const bool loaded =
            readable ? document.unserialize(text, false) : http::body::JsonBody::loadFile(path_, document);
        std::shared_ptr<const Parsed> parsed = std::make_shared<const Parsed>(parse(loaded ? &document : nullptr));
        if (readable) {
            std::lock_guard<std::mutex> guard(lock_);
            parsed_ = parsed;
            text_ = std::move(text);
            keep(stamp, readAt);
        }
        return parsed;
    }

    // Called with lock_ held, for the text just read.
    void keep(const FileStamp& stamp, const struct timespec& readAt) {
        stamp_ = stamp;
        settled_ = stamp.settledBefore(readAt);
    }

    const std::string path_;
    std::mutex& lock_ = ForkLocks::forInstance(ForkLocks::PARSED_FILE);
    std::string text_;
    std::shared_ptr<const Parsed> parsed_;
    FileStamp stamp_;       // the file's as text_ was read
    bool settled_ = false;  // stamp_ stands for text_ (FileStamp::settledBefore)
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
