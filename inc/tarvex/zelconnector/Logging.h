#ifndef TARVEX_ZELCONNECTOR_LOGGING_H
#define TARVEX_ZELCONNECTOR_LOGGING_H

#include "zelplatform/osl_logger.h"

// Log levels used by the library.
#define ZEL_LOG_ERROR 3
#define ZEL_LOG_WARN 4
#define ZEL_LOG_TRACE 6

#define ZEL_LOG(level, ...) OSL_Logger_Log((level), __FILE__, __LINE__, 0, 0, __VA_ARGS__)

#endif
