#ifndef ZELCTL_MESSAGESOURCE_H
#define ZELCTL_MESSAGESOURCE_H

#include <string>

// A request message given as an argument, read from a file (--file), or read
// from standard input ("-", or nothing given while input is piped).
class MessageSource {
public:
    std::string text;
    std::string file;

    // Throws std::runtime_error when the message cannot be read.
    std::string read() const;
};

#endif
