#ifndef TARVEX_ZELCONNECTOR_SERVICEERRORLOG_H
#define TARVEX_ZELCONNECTOR_SERVICEERRORLOG_H

#include <string>

namespace tarvex {
namespace zelconnector {

// Records of a failed call whose text may quote a service's reply or the
// caller's message. The failure record (level 3) shows it with customer data
// hidden: card numbers and e-mail addresses. The text as it is appears only in
// a trace record (level 6). Both are masked and bounded like every record.
class ServiceErrorLog {
public:
    // "<what> <text>" at level 3, customer data hidden, and at level 6 as is.
    static void write(const char* what, const std::string& text);

    // `text` with every e-mail address and every run of 13 to 19 digits (blanks
    // or dashes allowed between them) that passes the Luhn check replaced by
    // "***".
    static std::string withoutCustomerData(const std::string& text);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
