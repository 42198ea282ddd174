/*
 * Carries a finished error record as the what() text of a std::runtime_error, either given as text
 * or serialized from an Exception.
 */
#include "tarvex/zelconnector/call/RecordFailure.h"

namespace tarvex {
namespace zelconnector {

RecordFailure::RecordFailure(const std::string& record) : std::runtime_error(record) {}

RecordFailure::RecordFailure(const ::tarvex::zelconnector::exception::Exception& record)
    : std::runtime_error(record.toStdString()) {}

}  // namespace zelconnector
}  // namespace tarvex
