// The argument checks of the eleven exported functions with callbacks, the
// "uploadReceipts" receipt-type scan among them: for any arguments a call
// answers exactly once, and with the documented code and message of the first
// check that fails. Calls whose arguments pass reach the transport, which
// fails at once: the platform directory holds no client identity (and the
// hosts are rerouted to a closed loopback port besides), so nothing leaves
// the machine and such calls answer with code 15 and an error record.
//
// Input: byte 0 picks the function, byte 1 holds the null flags of the text
// arguments (bit 0 the path; bit 6 makes the path empty), bytes 2 and 3 are offset and limit; the rest is split at 0x1f
// into merchantId, second identifier or field, message or fieldValue,
// merchant receipt URI and consumer receipt URI. A URI names a file in a
// scratch folder ("m" and "c" exist there) by its name after the "/"; a
// relative one (which the type checks must refuse) stays relative. '/' and
// '.' are kept out of both, so that no fuzzed path leaves its folder.
#include "FuzzSupport.h"
#include "zel_connector.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string gScratch;  // receipt files
std::string gAppDir;   // application path of the calls

std::string makeFolder(const std::string& base) {
    std::string tmpl = base + "/zelfuzz.XXXXXX";
    if (::mkdtemp(&tmpl[0]) == nullptr) zelfuzz::fail("mkdtemp", base);
    return tmpl;
}

void writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) zelfuzz::fail("cannot write", path);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

struct Answer {
    int calls = 0;
    int code = -1;
    std::string message;
};

void record(void* context, ErrorCode code, const char* message) {
    auto* answer = static_cast<Answer*>(context);
    ++answer->calls;
    answer->code = code;
    answer->message = message != nullptr ? message : "(null)";
}

// The oracle states the documented contract (the public headers' "Checks, in order"
// lists and the README's result codes) in its own words; it calls none of the
// library's checks.

// A UUID: 36 characters, '-' at the zero-based positions 8, 13, 18 and 23,
// hexadecimal digits of either case elsewhere.
bool isUuid(const char* text) {
    if (text == nullptr) return false;
    const std::string s(text);
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// Levels of arrays and objects: 0 for a scalar, 1 for [] or {}.
int nesting(const nlohmann::json& value) {
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto& item : value) deepest = std::max(deepest, nesting(item));
        return deepest + 1;
    }
    return 0;
}

// JSON: one RFC 8259 text with at most 256 levels of arrays and objects.
bool isJson(const char* text) {
    if (text == nullptr) return false;
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded() && nesting(value) <= 256;
}

// A receipt file the call may send: it opens for reading, and is (after links) a
// regular file of at most 32 MiB.
bool isSendable(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 32L * 1024 * 1024;
    ::close(fd);
    return regular;
}

struct Arguments {
    const char* path;
    const char* merchant;
    const char* second;   // transactionId, receiptId or field
    const char* message;  // serializedMessage, request or fieldValue
    const char* merchantUri;
    const char* consumerUri;
    int offset;
    int limit;
};

// The outcome of a call: a code and its fixed message, or code 15 (with an error
// record) when every check passes and the exchange fails.
struct Expected {
    int code;
    std::string message;
};

const Expected PASSED{EC_EXCEPTION, ""};

// The receipt types named in the message: the text from the first "types":[ (no
// blanks) to the next ']'; none when either is missing.
struct Types {
    bool listed = false;
    bool merchant = false;
    bool consumer = false;
};

Types typesOf(const std::string& message) {
    Types types;
    const size_t start = message.find("\"types\":[");
    const size_t end = start == std::string::npos ? std::string::npos : message.find(']', start);
    if (end == std::string::npos) return types;
    const std::string list = message.substr(start, end - start);
    types.listed = true;
    types.merchant = list.find("\"MERCHANT\"") != std::string::npos;
    types.consumer = list.find("\"CONSUMER\"") != std::string::npos;
    return types;
}

bool isAbsolute(const char* uri) { return uri != nullptr && uri[0] == '/'; }

// The documented checks; each gives the outcome of its failure, or PASSED.
using Check = Expected (*)(const Arguments&);

Expected checkPath(const Arguments& a) {
    return a.path == nullptr || *a.path == '\0' ? Expected{EC_INVALID_PARAMETERS, "path is empty"} : PASSED;
}
Expected checkMerchant(const Arguments& a) {
    return isUuid(a.merchant) ? PASSED : Expected{EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"};
}
Expected checkTransaction(const Arguments& a) {
    return isUuid(a.second) ? PASSED : Expected{EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID"};
}
Expected checkReceipt(const Arguments& a) {
    return isUuid(a.second) ? PASSED : Expected{EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID"};
}
Expected checkMessage(const Arguments& a) {
    return isJson(a.message) ? PASSED : Expected{EC_INVALID_REQUEST, "serializedMessage is not a valid JSON"};
}
Expected checkRequest(const Arguments& a) {
    return isJson(a.message) ? PASSED : Expected{EC_INVALID_REQUEST, "request is not a valid JSON"};
}
Expected checkField(const Arguments& a) {
    return a.second != nullptr ? PASSED : Expected{EC_INVALID_PARAMETERS, "field is empty"};
}
Expected checkFieldValue(const Arguments& a) {
    return a.message != nullptr ? PASSED : Expected{EC_INVALID_PARAMETERS, "fieldValue is empty"};
}
Expected checkReceiptTypes(const Arguments& a) {
    const Types types = typesOf(a.message);
    if (!types.listed) return PASSED;
    if (types.merchant && !isAbsolute(a.merchantUri)) return {EC_INVALID_PARAMETERS, "MERCHANT_FILE_IS_MISSING"};
    if (!types.merchant && a.merchantUri != nullptr) return {EC_INVALID_PARAMETERS, "MERCHANT_TYPE_IS_MISSING"};
    if (types.consumer && !isAbsolute(a.consumerUri)) return {EC_INVALID_PARAMETERS, "CONSUMER_FILE_IS_MISSING"};
    if (!types.consumer && a.consumerUri != nullptr) return {EC_INVALID_PARAMETERS, "CONSUMER_TYPE_IS_MISSING"};
    return PASSED;
}
Expected checkReceiptFiles(const Arguments& a) {
    if (a.merchantUri != nullptr && !isSendable(a.merchantUri)) {
        return {EC_INVALID_PARAMETERS, "UNABLE_TO_GET_MERCHANT_FILE"};
    }
    if (a.consumerUri != nullptr && !isSendable(a.consumerUri)) {
        return {EC_INVALID_PARAMETERS, "UNABLE_TO_GET_CONSUMER_FILE"};
    }
    return PASSED;
}

struct Function {
    const char* name;
    void (*call)(const Arguments&, Answer*);
    std::vector<Check> checks;  // in the documented order
};

const std::vector<Function> FUNCTIONS = {
    {"getDeviceConfigurations",
     [](const Arguments& a, Answer* r) { getDeviceConfigurations(a.merchant, a.message, r, a.path, record); },
     {checkPath, checkMerchant, checkMessage}},
    {"createTransaction",
     [](const Arguments& a, Answer* r) { createTransaction(a.merchant, a.message, r, a.path, record); },
     {checkPath, checkMerchant, checkMessage}},
    {"searchTransactions",
     [](const Arguments& a, Answer* r) {
         searchTransactions(a.merchant, a.message, a.offset, a.limit, r, a.path, record);
     },
     {checkPath, checkMerchant, checkMessage}},
    {"getSearchFields",
     [](const Arguments& a, Answer* r) { getSearchFields(a.merchant, r, a.path, record); },
     {checkPath, checkMerchant}},
    {"getSearchFieldValues",
     [](const Arguments& a, Answer* r) { getSearchFieldValues(a.merchant, a.second, a.message, r, a.path, record); },
     {checkPath, checkMerchant, checkField, checkFieldValue}},
    {"searchTransactionsDetails",
     [](const Arguments& a, Answer* r) {
         searchTransactionsDetails(a.merchant, a.message, a.offset, a.limit, r, a.path, record);
     },
     {checkPath, checkMerchant, checkRequest}},
    {"getTransactionById",
     [](const Arguments& a, Answer* r) { getTransactionById(a.merchant, a.second, r, a.path, record); },
     {checkPath, checkMerchant, checkTransaction}},
    {"getReceiptDownloadLink",
     [](const Arguments& a, Answer* r) { getReceiptDownloadLink(a.merchant, a.second, r, a.path, record); },
     {checkPath, checkMerchant, checkReceipt}},
    {"createShareReceiptAction",
     [](const Arguments& a, Answer* r) {
         createShareReceiptAction(a.merchant, a.second, a.message, r, a.path, record);
     },
     {checkPath, checkMerchant, checkReceipt, checkMessage}},
    {"uploadReceipts",
     [](const Arguments& a, Answer* r) {
         uploadReceipts(a.merchant, a.message, a.merchantUri, a.consumerUri, r, a.path, record);
     },
     {checkPath, checkMerchant, checkMessage, checkReceiptTypes, checkReceiptFiles}},
    {"getMerchants", [](const Arguments& a, Answer* r) { getMerchants(r, a.path, record); }, {checkPath}},
};

Expected expectedOutcome(const Function& f, const Arguments& a) {
    for (const Check check : f.checks) {
        const Expected outcome = check(a);
        if (outcome.code != PASSED.code) return outcome;
    }
    return PASSED;
}

// A fuzzed URI as a path inside the scratch folder (see the top).
std::string receiptPath(const std::string& text) {
    std::string name = !text.empty() && text[0] == '/' ? text.substr(1) : text;
    for (char& c : name) {
        if (c == '/' || c == '.') c = '_';
    }
    return !text.empty() && text[0] == '/' ? gScratch + "/" + name : name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zelfuzz::quietLogging();
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    gScratch = makeFolder(base);
    writeText(gScratch + "/m", "merchant copy");
    writeText(gScratch + "/c", "consumer copy");
    // No client identity: every exchange fails before it connects.
    const std::string platform = gScratch + "/platform";
    ::mkdir(platform.c_str(), 0700);
    setenv("ZEL_PLATFORM_DIR", platform.c_str(), 1);
    gAppDir = gScratch + "/app";
    ::mkdir(gAppDir.c_str(), 0700);
    writeText(gAppDir + "/P720Parameters.json",
              "{\"zelEnvironment\":\"fuzz\",\"connectTo\":[\"api.fuzz." ZEL_SERVICE_DOMAIN
              ":443:127.0.0.1:9\","
              "\"auth.fuzz." ZEL_SERVICE_DOMAIN ":9021:127.0.0.1:9\"]}");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Function& f = FUNCTIONS[data[0] % FUNCTIONS.size()];
    const uint8_t nulls = data[1];
    std::vector<std::string> fields(1);
    for (size_t i = 4; i < size; ++i) {
        if (data[i] == 0x1f && fields.size() < 5) {
            fields.emplace_back();
        } else {
            fields.back().push_back(static_cast<char>(data[i]));
        }
    }
    fields.resize(5);
    // What the library sees of a text: the part before a zero byte.
    for (auto& field : fields) field = std::string(field.c_str());
    const std::string merchantUri = receiptPath(fields[3]);
    const std::string consumerUri = receiptPath(fields[4]);
    auto text = [&](int bit, const std::string& value) { return (nulls & (1 << bit)) ? nullptr : value.c_str(); };
    const char* path = (nulls & 1) ? nullptr : (nulls & 0x40) ? "" : gAppDir.c_str();
    const Arguments arguments{path,
                              text(1, fields[0]),
                              text(2, fields[1]),
                              text(3, fields[2]),
                              text(4, merchantUri),
                              text(5, consumerUri),
                              static_cast<int8_t>(data[2]),
                              static_cast<int8_t>(data[3])};

    Answer answer;
    f.call(arguments, &answer);

    const std::string detail = std::string(f.name) + " code " + std::to_string(answer.code) + ": " + answer.message;
    zelfuzz::check(answer.calls == 1, "exactly one callback", detail);
    const Expected expected = expectedOutcome(f, arguments);
    if (expected.code != EC_EXCEPTION) {
        zelfuzz::check(answer.code == expected.code && answer.message == expected.message,
                       "the first failing check answers", detail + "\nexpected: " + expected.message);
        return 0;
    }
    // Every check passed: the exchange fails and says so in an error record.
    zelfuzz::check(answer.code == EC_EXCEPTION, "a failed exchange answers with code 15", detail);
    const nlohmann::json record = nlohmann::json::parse(answer.message, nullptr, false);
    zelfuzz::check(record.is_object() && record.contains("name"), "the answer is an error record", detail);
    return 0;
}
