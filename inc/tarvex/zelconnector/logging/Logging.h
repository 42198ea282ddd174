#ifndef TARVEX_ZELCONNECTOR_LOGGING_H
#define TARVEX_ZELCONNECTOR_LOGGING_H

#include "tarvex/zelconnector/logging/LogRecord.h"
#include "zelplatform/osl_logger.h"

// Log levels used by the library.
#define ZEL_LOG_ERROR 3
#define ZEL_LOG_WARN 4
#define ZEL_LOG_TRACE 6

// Whether a record at `level` would be written. A platform logger that lacks
// OSL_Logger_IsEnabled leaves the weak reference null: every record is then
// handed over and the logger alone decides.
#pragma weak OSL_Logger_IsEnabled
#define ZEL_LOG_ENABLED(level) (OSL_Logger_IsEnabled == nullptr || OSL_Logger_IsEnabled(level) != 0)

// The arguments are evaluated only for a record that is written, so masking
// or formatting work for a disabled trace costs nothing. Every record passes
// LogRecord, which hides credentials and bounds its length.
#define ZEL_LOG(level, ...)                                                               \
  do {                                                                                    \
    if (ZEL_LOG_ENABLED(level)) {                                                         \
      ::tarvex::zelconnector::LogRecord::write((level), __FILE__, __LINE__, __VA_ARGS__); \
    }                                                                                     \
  } while (0)

#endif
