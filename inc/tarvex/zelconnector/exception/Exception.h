#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_EXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_EXCEPTION_H

#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// An error record handed to callers as JSON text {"name":...,"code":...,"message":...}.
// Records are values, never thrown: failures travel as RecordFailure (a
// std::runtime_error) whose what() is a record's JSON text.
class Exception : public http::body::JsonBody {
public:
    // Name "Exception", no code and no message.
    Exception();
    // Name "Exception" with both the message and the code set.
    Exception(const std::string& message, int code);

    const char* name() const;
    const char* message() const;
    int code() const;

    // A null text counts as "".
    void setName(const char* name);
    void setMessage(const char* message);
    void setStdMessage(const std::string& message);
    void setCode(int code);

    // Reads "name", "code" and "message" where present; the set flags stay as they were.
    void initFromJson(tarvex::tools::JsonFile& builder) override;
    // Writes "name", then "code" and "message" when they are set.
    void toJson(tarvex::tools::JsonFile& builder) const override;

private:
    std::string name_;
    std::string message_;
    int code_;
    bool messageIsSet_;
    bool codeIsSet_;
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
