/*
 * Picks the message source in this order: the file given by --file, then standard input when the
 * text is "-" or is empty while input is piped, then the text itself. An empty text with a
 * terminal on standard input throws.
 */
#include "MessageSource.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace {

std::string readStream(std::istream& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string MessageSource::read() const {
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file);
        return readStream(in);
    }
    if (text == "-" || (text.empty() && ::isatty(STDIN_FILENO) == 0)) {
        return readStream(std::cin);
    }
    if (text.empty())
        throw std::runtime_error("a message is needed: give it as an argument, with --file, or on standard input");
    return text;
}
