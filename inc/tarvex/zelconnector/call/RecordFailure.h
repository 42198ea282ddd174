#ifndef TARVEX_ZELCONNECTOR_RECORDFAILURE_H
#define TARVEX_ZELCONNECTOR_RECORDFAILURE_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// A failure that already carries the error record handed to callers: what()
// is the record's JSON text. The call frame (EntryCall) passes it on as it
// is; any other exception it catches becomes an "Exception" record with code
// 15. Whatever throws a record throws this type (or one derived from it), so
// that no layer has to parse a failure's text to tell a record from a plain
// message.
class RecordFailure : public std::runtime_error {
public:
    // `record` is a record's JSON text.
    explicit RecordFailure(const std::string& record);
    explicit RecordFailure(const ::tarvex::zelconnector::exception::Exception& record);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
