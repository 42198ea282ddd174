#ifndef ZELCTL_OUTPUT_H
#define ZELCTL_OUTPUT_H

#include "CallResult.h"

#include <string>

// Prints results: JSON pretty-printed on a terminal, as received when piped
// or when --raw is given.
class Output {
public:
    explicit Output(bool raw);

    // Prints the call's outcome and returns the process exit status (the
    // result code; 0 on success).
    int report(const char* function, const CallResult& result) const;
    void printJson(const std::string& text, bool toError = false) const;

private:
    bool pretty_;
};

#endif
