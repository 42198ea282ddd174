/*
 * Base exception holding a name, a message and a code, which subclasses rename after construction.
 * Two flags record whether the message and the code were given. toJson writes those two only when
 * their flags are set, and it always writes the name.
 */
#include "tarvex/zelconnector/exception/Exception.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

namespace {

const char* const NAME_KEY = "name";
const char* const CODE_KEY = "code";
const char* const MESSAGE_KEY = "message";

// A null pointer becomes an empty string, so setName and setMessage accept null.
std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

// Code 0 and neither flag set, so toJson writes only the name until a setter runs.
Exception::Exception() : name_("Exception"), code_(0), messageIsSet_(false), codeIsSet_(false) {}

Exception::Exception(const std::string& message, int code)
    : name_("Exception"), message_(message), code_(code), messageIsSet_(true), codeIsSet_(true) {}

const char* Exception::name() const { return name_.c_str(); }

const char* Exception::message() const { return message_.c_str(); }

int Exception::code() const { return code_; }

void Exception::setName(const char* name) { name_ = textOf(name); }

void Exception::setMessage(const char* message) { setStdMessage(textOf(message)); }

void Exception::setStdMessage(const std::string& message) {
    message_ = message;
    messageIsSet_ = true;
}

void Exception::setCode(int code) {
    code_ = code;
    codeIsSet_ = true;
}

// Reads only the keys present and leaves the rest as they were. The set flags are not changed, so
// a code read here reaches toJson only if it had been set before.
void Exception::initFromJson(tarvex::tools::JsonFile& builder) {
    if (builder.exists(NAME_KEY)) {
        name_ = builder.getString(NAME_KEY);
    }
    if (builder.exists(CODE_KEY)) {
        code_ = builder.getInt(CODE_KEY);
    }
    if (builder.exists(MESSAGE_KEY)) {
        message_ = builder.getString(MESSAGE_KEY);
    }
}

void Exception::toJson(tarvex::tools::JsonFile& builder) const {
    builder.setString(NAME_KEY, name_);
    if (codeIsSet_) {
        builder.setInt(CODE_KEY, code_);
    }
    if (messageIsSet_) {
        builder.setString(MESSAGE_KEY, message_);
    }
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
