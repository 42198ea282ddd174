// The argument checks of the eleven exported functions with callbacks, the
// "uploadReceipts" receipt-type scan among them: for any arguments a call
// answers exactly once, and with the documented code and message of the first
// check that fails. Calls whose arguments pass reach the transport, which
// fails at once: the platform directory holds no client identity (and the
// hosts are rerouted to a closed loopback port besides), so nothing leaves
// the machine and such calls answer with code 15 and an error record.
//
// Input: byte 0 picks the function, byte 1 holds the null flags of the text
// arguments, bytes 2 and 3 are offset and limit; the rest is split at 0x1f
// into merchantId, second identifier or field, message or fieldValue,
// merchant receipt URI and consumer receipt URI. A URI names a file in a
// scratch folder ("m" and "c" exist there) by its name after the "/"; a
// relative one (which the type checks must refuse) stays relative. '/' and
// '.' are kept out of both, so that no fuzzed path leaves its folder.
#include "FuzzSupport.h"
#include "tarvex/tools/JsonFile.h"
#include "zel_connector.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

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

// The identifier rule, stated on its own: 36 characters, '-' at 8, 13, 18
// and 23, hexadecimal digits elsewhere.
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

bool isReadable(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// A JSON text is one that the JSON document component reads.
bool parses(const char* text) {
    tarvex::tools::JsonFile document("");
    return document.unserialize(text, false);
}

// The outcome the checks must give: a code and a fixed message, or code 15
// (with an error record) when every check passes.
struct Expected {
    int code;
    std::string message;
};

const Expected PASSED{EC_EXCEPTION, ""};

struct Arguments {
    const char* merchant;
    const char* second;
    const char* message;
    const char* merchantUri;
    const char* consumerUri;
    int offset;
    int limit;
};

// The receipt types and files of "uploadReceipts".
Expected receiptChecks(const Arguments& a) {
    const std::string message(a.message);
    const size_t found = message.find("\"types\":[");
    if (found != std::string::npos) {
        const size_t open = message.find('[', found);
        const size_t close = message.find(']', open);
        if (close != std::string::npos) {
            const std::string list = message.substr(open, close - open + 1);
            const bool merchant = list.find("\"MERCHANT\"") != std::string::npos;
            const bool consumer = list.find("\"CONSUMER\"") != std::string::npos;
            const auto absolute = [](const char* uri) { return uri != nullptr && uri[0] == '/'; };
            if (merchant && !absolute(a.merchantUri)) return {EC_INVALID_PARAMETERS, "MERCHANT_FILE_IS_MISSING"};
            if (!merchant && a.merchantUri != nullptr) return {EC_INVALID_PARAMETERS, "MERCHANT_TYPE_IS_MISSING"};
            if (consumer && !absolute(a.consumerUri)) return {EC_INVALID_PARAMETERS, "CONSUMER_FILE_IS_MISSING"};
            if (!consumer && a.consumerUri != nullptr) return {EC_INVALID_PARAMETERS, "CONSUMER_TYPE_IS_MISSING"};
        }
    }
    if (a.merchantUri != nullptr && !isReadable(a.merchantUri)) {
        return {EC_INVALID_PARAMETERS, "UNABLE_TO_GET_MERCHANT_FILE"};
    }
    if (a.consumerUri != nullptr && !isReadable(a.consumerUri)) {
        return {EC_INVALID_PARAMETERS, "UNABLE_TO_GET_CONSUMER_FILE"};
    }
    return PASSED;
}

struct Function {
    const char* name;
    void (*call)(const Arguments&, const char* path, Answer*);
    bool merchant;           // checks the merchant identifier
    int secondCode;          // code of the second identifier's check, 0 for none
    const char* secondText;  // its message
    const char* jsonText;    // message of the JSON check, nullptr for none
    bool fieldChecks;        // getSearchFieldValues: field and fieldValue present
    bool receiptChecks;      // uploadReceipts
};

const Function FUNCTIONS[] = {
    {"getDeviceConfigurations",
     [](const Arguments& a, const char* p, Answer* r) { getDeviceConfigurations(a.merchant, a.message, r, p, record); },
     true, 0, nullptr, "serializedMessage is not a valid JSON", false, false},
    {"createTransaction",
     [](const Arguments& a, const char* p, Answer* r) { createTransaction(a.merchant, a.message, r, p, record); }, true,
     0, nullptr, "serializedMessage is not a valid JSON", false, false},
    {"searchTransactions",
     [](const Arguments& a, const char* p, Answer* r) {
         searchTransactions(a.merchant, a.message, a.offset, a.limit, r, p, record);
     },
     true, 0, nullptr, "serializedMessage is not a valid JSON", false, false},
    {"getSearchFields", [](const Arguments& a, const char* p, Answer* r) { getSearchFields(a.merchant, r, p, record); },
     true, 0, nullptr, nullptr, false, false},
    {"getSearchFieldValues",
     [](const Arguments& a, const char* p, Answer* r) {
         getSearchFieldValues(a.merchant, a.second, a.message, r, p, record);
     },
     true, 0, nullptr, nullptr, true, false},
    {"searchTransactionsDetails",
     [](const Arguments& a, const char* p, Answer* r) {
         searchTransactionsDetails(a.merchant, a.message, a.offset, a.limit, r, p, record);
     },
     true, 0, nullptr, "request is not a valid JSON", false, false},
    {"getTransactionById",
     [](const Arguments& a, const char* p, Answer* r) { getTransactionById(a.merchant, a.second, r, p, record); }, true,
     EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID", nullptr, false, false},
    {"getReceiptDownloadLink",
     [](const Arguments& a, const char* p, Answer* r) { getReceiptDownloadLink(a.merchant, a.second, r, p, record); },
     true, EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID", nullptr, false, false},
    {"createShareReceiptAction",
     [](const Arguments& a, const char* p, Answer* r) {
         createShareReceiptAction(a.merchant, a.second, a.message, r, p, record);
     },
     true, EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID", "serializedMessage is not a valid JSON", false,
     false},
    {"uploadReceipts",
     [](const Arguments& a, const char* p, Answer* r) {
         uploadReceipts(a.merchant, a.message, a.merchantUri, a.consumerUri, r, p, record);
     },
     true, 0, nullptr, "serializedMessage is not a valid JSON", false, true},
    {"getMerchants", [](const Arguments&, const char* p, Answer* r) { getMerchants(r, p, record); }, false, 0, nullptr,
     nullptr, false, false},
};

Expected expectedOutcome(const Function& f, const Arguments& a, const char* path) {
    if (path == nullptr) return {EC_INVALID_PARAMETERS, "path is empty"};
    if (f.merchant && !isUuid(a.merchant)) return {EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID"};
    if (f.secondCode != 0 && !isUuid(a.second)) return {f.secondCode, f.secondText};
    if (f.fieldChecks && a.second == nullptr) return {EC_INVALID_PARAMETERS, "field is empty"};
    if (f.fieldChecks && a.message == nullptr) return {EC_INVALID_PARAMETERS, "fieldValue is empty"};
    if (f.jsonText != nullptr && (a.message == nullptr || !parses(a.message))) {
        return {EC_INVALID_REQUEST, f.jsonText};
    }
    if (f.receiptChecks) return receiptChecks(a);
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
    const Function& f = FUNCTIONS[data[0] % (sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]))];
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
    const Arguments arguments{text(1, fields[0]),          text(2, fields[1]),   text(3, fields[2]),
                              text(4, merchantUri),        text(5, consumerUri), static_cast<int8_t>(data[2]),
                              static_cast<int8_t>(data[3])};
    const char* path = (nulls & 1) ? nullptr : gAppDir.c_str();

    Answer answer;
    f.call(arguments, path, &answer);

    const std::string detail = std::string(f.name) + " code " + std::to_string(answer.code) + ": " + answer.message;
    zelfuzz::check(answer.calls == 1, "exactly one callback", detail);
    const Expected expected = expectedOutcome(f, arguments, path);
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
