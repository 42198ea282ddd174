#ifndef TARVEX_ZELCONNECTOR_CALL_CHECKEDMESSAGE_H
#define TARVEX_ZELCONNECTOR_CALL_CHECKEDMESSAGE_H

#include "tarvex/tools/JsonFile.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// The caller's JSON message as the argument check parsed it, kept on the
// calling thread for the rest of the call, so that completing the message
// does not parse it a second time. The document is handed out only for
// the very text it was parsed from.
class CheckedMessage {
public:
    // True when `text` is JSON; the document is kept for take().
    static bool check(const std::string& text);

    // The document this thread's last check parsed from exactly `text`
    // (handed over: a second take gets null), or null.
    static std::unique_ptr<tools::JsonFile> take(const std::string& text);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
