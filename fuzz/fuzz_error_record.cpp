// Error records built from the text of a failed exchange: every record a
// caller can receive must be JSON with a "name", whatever the peer sent.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/exception/ClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationServerException.h"
#include "tarvex/zelconnector/exception/ConnectException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationClientException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationServerException.h"
#include "tarvex/zelconnector/exception/DigitalReceiptClientException.h"
#include "tarvex/zelconnector/exception/DigitalReceiptServerException.h"
#include "tarvex/zelconnector/exception/InterruptedIOException.h"
#include "tarvex/zelconnector/exception/ServerException.h"
#include "tarvex/zelconnector/exception/TransactionsClientException.h"
#include "tarvex/zelconnector/exception/TransactionsServerException.h"
#include "tarvex/zelconnector/exception/UnsupportedOperationException.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarvex::zelconnector;
using tarvex::tools::JsonFile;

// Silences logging before the first input, so the traces built from fuzzed error text still pass
// through the formatter but are thrown away.
ZEL_FUZZ_INIT

namespace {

// Serializes the record and parses that text back with JsonFile; a failed parse, a root that is
// not an object or a missing "name" key aborts the run, printing both the input and the serialized
// record.
void checkRecord(const exception::Exception& record, const std::string& input) {
    const std::string text = record.toStdString();
    JsonFile doc;
    zelfuzz::check(doc.unserialize(text, false) && doc.root().is_object() && doc.exists("name"),
                   "an error record is a JSON object with a name", input + "\n=> " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Every exception type is built from the same raw text, which stands for whatever a peer sent
    // (empty, not JSON, or JSON of any shape), and each must still write a named JSON record.
    checkRecord(exception::ClientException(text), text);
    checkRecord(exception::ServerException(text), text);
    checkRecord(exception::ConfigurationClientException(text), text);
    checkRecord(exception::ConfigurationServerException(text), text);
    checkRecord(exception::DeviceAuthenticationClientException(text), text);
    checkRecord(exception::DeviceAuthenticationServerException(text), text);
    checkRecord(exception::DigitalReceiptClientException(text), text);
    checkRecord(exception::DigitalReceiptServerException(text), text);
    checkRecord(exception::TransactionsClientException(text), text);
    checkRecord(exception::TransactionsServerException(text), text);
    checkRecord(exception::DeviceAuthenticationException(text), text);
    checkRecord(exception::ConnectException(text), text);
    checkRecord(exception::InterruptedIOException(text), text);
    checkRecord(exception::UnsupportedOperationException(text), text);

    // Reading the raw text into a default Exception and a models::Error is run without a check, so
    // only a crash or sanitizer report there keeps the input.
    exception::Exception parsed;
    parsed.initFromStdString(text);
    (void)parsed.toStdString();

    models::Error problem;
    problem.initFromStdString(text);
    (void)problem.toStdString();
    // libFuzzer expects 0 from every run; other return values are reserved.
    return 0;
}
