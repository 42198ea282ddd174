/*
 * Sends the library's log to a file in a private scratch directory by setting ZEL_LOG_FILE and
 * ZEL_LOG_LEVEL for the object's lifetime, and reads that file back for assertions. The
 * constructor saves the previous values first, so the destructor can put back exactly what was
 * there, including their absence. Before restoring them, the destructor hands the captured text to
 * SecretScan, so records written in this scope are still checked for leaked secrets after the file
 * is removed.
 */
#ifndef ZEL_TESTS_SUPPORT_LOGCAPTURE_H
#define ZEL_TESTS_SUPPORT_LOGCAPTURE_H

#include "ScratchDir.h"
#include "SecretScan.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace zeltest {

// Sends the platform logger's records to a file for one scope
// (ZEL_LOG_FILE / ZEL_LOG_LEVEL) and gives them back line by line.
class LogCapture {
public:
    // file_ can be built from dir_ here because dir_ is declared first and is therefore
    // constructed first.
    explicit LogCapture(int level = 6) : file_(dir_ / "log.txt") {
        saveEnv("ZEL_LOG_FILE", savedFile_, hadFile_);
        saveEnv("ZEL_LOG_LEVEL", savedLevel_, hadLevel_);
        ::setenv("ZEL_LOG_FILE", file_.c_str(), 1);
        ::setenv("ZEL_LOG_LEVEL", std::to_string(level).c_str(), 1);
    }
    ~LogCapture() {
        // This runs before the members are destroyed, so the scratch file still exists when it is
        // read.
        SecretScan::addLogText(readFile(file_));
        restoreEnv("ZEL_LOG_FILE", savedFile_, hadFile_);
        restoreEnv("ZEL_LOG_LEVEL", savedLevel_, hadLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Records as written: "LEVEL file:line message".
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(file_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // True when a record of `level` contains `text`.
    bool contains(int level, const std::string& text) const {
        // The trailing space keeps level 1 from matching a line that starts "12 ...".
        const std::string prefix = std::to_string(level) + " ";
        for (const auto& line : records()) {
            // `text` may match anywhere in the line, including the "file:line" part.
            if (line.compare(0, prefix.size(), prefix) == 0 && line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Truncates rather than removes the file, so records() then returns only what is written after
    // this call.
    void clear() const { writeFile(file_, ""); }

private:
    static void saveEnv(const char* name, std::string& value, bool& had) {
        const char* current = std::getenv(name);
        had = current != nullptr;
        if (had) value = current;
    }
    static void restoreEnv(const char* name, const std::string& value, bool had) {
        if (had) {
            ::setenv(name, value.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    ScratchDir dir_;
    std::string file_;
    std::string savedFile_, savedLevel_;
    bool hadFile_ = false, hadLevel_ = false;
};

}  // namespace zeltest

#endif
