/* Terminal logger. Records go to the file named by ZEL_LOG_FILE, else to
 * syslog; only records whose level is at or below ZEL_LOG_LEVEL (default 4)
 * are written, one per line: "LEVEL file:line message". */
#ifndef ZELPLATFORM_OSL_LOGGER_H
#define ZELPLATFORM_OSL_LOGGER_H

#ifdef __cplusplus
extern "C" {
#endif

int OSL_Logger_Log(int level, const char* file, int line, int, int, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

/* Non-zero when a record at `level` would be written now, so that a caller
 * can skip building a record that would be dropped. */
int OSL_Logger_IsEnabled(int level);

#ifdef __cplusplus
}
#endif

#endif
