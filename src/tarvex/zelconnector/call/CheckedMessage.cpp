/*
 * check parses a message and keeps the parsed document in a per-thread slot. A later take with the
 * same text on the same thread hands it over without parsing again.
 */
#include "tarvex/zelconnector/call/CheckedMessage.h"

#include <utility>

namespace tarvex {
namespace zelconnector {

namespace {

struct Kept {
    std::string text;
    std::unique_ptr<tools::JsonFile> document;
};

Kept& kept() {
    thread_local Kept instance;
    return instance;
}

}  // namespace

bool CheckedMessage::check(const std::string& text) {
    Kept& slot = kept();
    // The slot is cleared first, so a failed check leaves nothing that an earlier text's take
    // could pick up.
    slot.document.reset();
    auto document = std::make_unique<tools::JsonFile>("");
    if (!document->unserialize(text, false)) return false;
    slot.text = text;
    slot.document = std::move(document);
    return true;
}

std::unique_ptr<tools::JsonFile> CheckedMessage::take(const std::string& text) {
    Kept& slot = kept();
    // The document is moved out, so a second take with the same text returns null.
    if (!slot.document || slot.text != text) return nullptr;
    std::unique_ptr<tools::JsonFile> document = std::move(slot.document);
    slot.text.clear();
    return document;
}

}  // namespace zelconnector
}  // namespace tarvex
