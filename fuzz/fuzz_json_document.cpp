// The JSON document component: parsing untrusted text, walking it with the
// cursor and writing it back.
#include "FuzzSupport.h"
#include "tarvex/tools/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

using tarvex::tools::JsonFile;

ZEL_FUZZ_INIT

namespace {

// Reads every member of the current node in every typed form, entering each
// child once, so that the accessors meet every kind of value.
void walk(JsonFile& doc, int depth) {
    const long count = doc.getChildrenCount();
    for (long i = 0; i < count && i < 64; ++i) {
        const std::string key = doc.current().is_array() ? JsonFile::indexKey(i) : doc.getName(JsonFile::indexKey(i));
        if (!doc.exists(key)) continue;
        (void)doc.getString(key);
        (void)doc.getInt(key);
        (void)doc.getLongLong(key, -1);
        if (depth < 8 && doc.enterChild(key, true)) {
            walk(doc, depth + 1);
            doc.exitChild();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonFile doc;
    if (!doc.unserialize(text, false)) {
        return 0;
    }
    walk(doc, 0);

    std::string written;
    zelfuzz::check(doc.serialize(written, false), "a parsed document serialises", text);
    JsonFile again;
    zelfuzz::check(again.unserialize(written, false), "a written document parses again", written);
    std::string rewritten;
    again.serialize(rewritten, false);
    zelfuzz::check(written == rewritten, "writing is stable", written + "\n" + rewritten);

    // The writers on whatever node the text gave.
    doc.setString("fuzz", text);
    doc.setInt("n", static_cast<long>(size));
    doc.setLongLong("ll", -static_cast<long long>(size));
    if (doc.createObject("o")) doc.exitChild();
    if (doc.createArray("a")) doc.exitChild();
    std::string pretty;
    doc.serialize(pretty, true);
    return 0;
}
