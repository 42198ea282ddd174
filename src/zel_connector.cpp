// The merchant listing entry point.
#include "zel_connector.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/Logging.h"
#include "tarvex/zelconnector/OpenApiDeviceAuthentication.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/SecretMask.h"
#include "tarvex/zelconnector/exception/Exception.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tarvex::tools::JsonFile;
using tarvex::zelconnector::OpenApiDeviceAuthentication;
using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::SecretMask;
using tarvex::zelconnector::models::MerchantResourceRead;

const char* const PATH_IS_EMPTY = "path is empty";

// Used only when not even an error record can be built (no memory).
const char* const LAST_RESORT_ERROR = R"({"name":"Exception","code":15,"message":"Unknown error"})";

std::string merchantsToJson(const std::vector<MerchantResourceRead>& merchants) {
    JsonFile document("");
    document.createArray("merchants");
    long index = 0;
    for (const MerchantResourceRead& merchant : merchants) {
        if (document.createObject(JsonFile::indexKey(index))) {
            merchant.toJson(document);
            document.exitChild();
            ++index;
        }
    }
    document.exitChild();
    std::string text;
    document.serialize(text, false);
    return text;
}

std::string listMerchants(const char* path) {
    P720Context* p720Context = P720Context::getInstance(path);
    OpenApiDeviceAuthentication deviceAuthentication(p720Context->getAuthBase());
    return merchantsToJson(deviceAuthentication.getMerchantsList());
}

// An error record for a failure that did not come as one.
std::string exceptionRecord(const char* message) {
    return tarvex::zelconnector::exception::Exception(message, EC_EXCEPTION).toStdString();
}

bool isErrorRecord(const char* text) {
    JsonFile document("");
    return document.unserialize(text, false) && document.root().is_object() && document.exists("name");
}

}  // namespace

extern "C" void getMerchants(void* context, const char* path, ZELCallback callback) {
    if (callback == nullptr) {
        return;
    }
    if (path == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "getMerchants %s", PATH_IS_EMPTY);
        callback(context, EC_INVALID_PARAMETERS, PATH_IS_EMPTY);
        return;
    }
    ZEL_LOG(ZEL_LOG_TRACE, "getMerchants %s", path);

    ErrorCode code = EC_EXCEPTION;
    std::string result;
    try {
        try {
            result = listMerchants(path);
            code = EC_NO_ERROR;
        } catch (const std::runtime_error& e) {
            result = isErrorRecord(e.what()) ? e.what() : exceptionRecord(e.what());
        } catch (const std::exception& e) {
            result = exceptionRecord(e.what());
        } catch (...) {
            result = exceptionRecord("Unknown error");
        }
        if (code != EC_NO_ERROR) {
            ZEL_LOG(ZEL_LOG_ERROR, "getMerchants %s", SecretMask::mask(result).c_str());
        }
    } catch (...) {
        code = EC_EXCEPTION;
        result.clear();
    }
    callback(context, code, result.empty() && code != EC_NO_ERROR ? LAST_RESORT_ERROR : result.c_str());
}
