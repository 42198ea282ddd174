/*
 * Checks the JSON records (name, code, message) that the exception classes write. The envelope
 * families read an API response envelope: its statusCode becomes the code and its body becomes the
 * message. Other classes carry a fixed code and take their text as the message unchanged. Each
 * field has a set flag, and toStdString writes only the flagged fields; the setters raise these
 * flags, but reading a record does not. The shared notFound text is the envelope a 404 client
 * error serializes to, with code 3, statusCode 404, headers, message and the body as a string.
 */
#include "tarvex/zelconnector/exception/ClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationServerException.h"
#include "tarvex/zelconnector/exception/ConnectException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationClientException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationException.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationServerException.h"
#include "tarvex/zelconnector/exception/DigitalReceiptClientException.h"
#include "tarvex/zelconnector/exception/DigitalReceiptServerException.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/exception/InterruptedIOException.h"
#include "tarvex/zelconnector/exception/ServerException.h"
#include "tarvex/zelconnector/exception/TransactionsClientException.h"
#include "tarvex/zelconnector/exception/TransactionsServerException.h"
#include "tarvex/zelconnector/exception/UnsupportedOperationException.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tarvex::zelconnector::exception;
using tarvex::zelconnector::http::response::ApiResponse;
using tarvex::zelconnector::http::response::ClientErrorResponse;

namespace {

// What the API client throws for a 404 with a problem document as its body.
const std::string notFound =
    ClientErrorResponse("Client error", R"({"title":"Not Found"})", 404, new ApiResponse::Headers{{"X-A", "1"}})
        .toStdString();

using Factory = std::function<Exception*(const std::string&)>;

template <typename T>
Factory make() {
    // The factory returns a raw new T, which the loop below hands to a unique_ptr.
    return [](const std::string& text) { return new T(text); };
}

}  // namespace

TEST(ExceptionRecord, EnvelopeFamiliesCarryStatusCodeBodyAndTheirName) {
    // All ten families read the same envelope in the same way; only the name written into the
    // record differs.
    const std::pair<Factory, const char*> families[] = {
        {make<ClientException>(), "ClientException"},
        {make<ServerException>(), "ServerException"},
        {make<ConfigurationClientException>(), "ConfigurationClientException"},
        {make<ConfigurationServerException>(), "ConfigurationServerException"},
        {make<TransactionsClientException>(), "TransactionsClientException"},
        {make<TransactionsServerException>(), "TransactionsServerException"},
        {make<DigitalReceiptClientException>(), "DigitalReceiptClientException"},
        {make<DigitalReceiptServerException>(), "DigitalReceiptServerException"},
        {make<DeviceAuthenticationClientException>(), "DeviceAuthenticationClientException"},
        {make<DeviceAuthenticationServerException>(), "DeviceAuthenticationServerException"},
    };
    for (const auto& family : families) {
        std::unique_ptr<Exception> record(family.first(notFound));
        // The body, itself JSON text, becomes the message string, so its quotes are escaped once
        // more inside the record.
        EXPECT_EQ(
            std::string(R"({"name":")") + family.second + R"(","code":404,"message":"{\"title\":\"Not Found\"}"})",
            record->toStdString());
    }
}

TEST(ExceptionRecord, EnvelopeTextThatIsMissingPartsOrNotJson) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // A text that is not a JSON object, whether plain words, empty or a JSON string, gives code -1
    // and an empty message. A missing statusCode alone gives -1, and a missing body alone gives
    // "". The envelope's own "code" member is never used.
    const Case cases[] = {
        {"not json", R"({"name":"ConfigurationServerException","code":-1,"message":""})"},
        {"", R"({"name":"ConfigurationServerException","code":-1,"message":""})"},
        {R"("a JSON string")", R"({"name":"ConfigurationServerException","code":-1,"message":""})"},
        {R"({"code":4,"statusCode":502})", R"({"name":"ConfigurationServerException","code":502,"message":""})"},
        {R"({"code":4,"body":"down"})", R"({"name":"ConfigurationServerException","code":-1,"message":"down"})"},
        // Only status and body count, whatever the envelope's class.
        {ApiResponse::transportError(7, "CURL request failed: x"),
         R"({"name":"ConfigurationServerException","code":7,"message":""})"},
        {R"({"code":3,"statusCode":500,"body":"line1\nline2 \"q\""})",
         R"({"name":"ConfigurationServerException","code":500,"message":"line1\nline2 \"q\""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ConfigurationServerException(c.text).toStdString()) << c.text;
    }
}

TEST(ExceptionRecord, FixedCodeRecords) {
    // A default Exception writes only its name. Exception(text, 15) keeps a whole envelope as its
    // message instead of unpacking it. The fixed codes are 4 for DeviceAuthenticationException
    // (default message "Failed to get access token"), 2 for ConnectException, 3 for
    // InterruptedIOException and 18 for UnsupportedOperationException. An empty message is still
    // written.
    const std::pair<std::function<Exception()>, const char*> cases[] = {
        {[] { return Exception(); }, R"({"name":"Exception"})"},
        {[] { return Exception("m", 15); }, R"({"name":"Exception","code":15,"message":"m"})"},
        {[] { return Exception(notFound, 15); },
         R"({"name":"Exception","code":15,"message":"{\"code\":3,\"statusCode\":404,\"headers\":{\"X-A\":\"1\"},\"message\":\"Client error\",\"body\":\"{\\\"title\\\":\\\"Not Found\\\"}\"}"})"},
        {[] { return DeviceAuthenticationException(); },
         R"({"name":"DeviceAuthenticationException","code":4,"message":"Failed to get access token"})"},
        {[] { return DeviceAuthenticationException("m"); },
         R"({"name":"DeviceAuthenticationException","code":4,"message":"m"})"},
        {[] { return ConnectException("m"); }, R"({"name":"ConnectException","code":2,"message":"m"})"},
        {[] { return InterruptedIOException("m"); }, R"({"name":"InterruptedIOException","code":3,"message":"m"})"},
        {[] { return UnsupportedOperationException(""); },
         R"({"name":"UnsupportedOperationException","code":18,"message":""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, c.first().toStdString());
    }
}

TEST(ExceptionRecord, TheWholeErrorTextCanReplaceTheMessage) {
    DeviceAuthenticationException record;
    // setStdMessage replaces only the message, so the code stays 4. Reading the written record
    // back into a plain Exception restores both the name and the full envelope text.
    record.setStdMessage(notFound);
    EXPECT_STREQ(notFound.c_str(), record.message());
    EXPECT_EQ(4, record.code());
    Exception parsedBack;
    parsedBack.initFromStdString(record.toStdString());
    EXPECT_STREQ("DeviceAuthenticationException", parsedBack.name());
    EXPECT_STREQ(notFound.c_str(), parsedBack.message());
}

TEST(ExceptionRecord, SettersSetTheFlagsAndNullTextIsEmpty) {
    Exception record;
    record.setName("Custom");
    // setCode flags the code as set, so even 0 is written. An unflagged code would be left out.
    record.setCode(0);
    EXPECT_EQ(R"({"name":"Custom","code":0})", record.toStdString());
    // A null message is stored as "" and still flagged, so an empty message appears in the output.
    record.setMessage(nullptr);
    EXPECT_EQ(R"({"name":"Custom","code":0,"message":""})", record.toStdString());
    // A null name reads back as an empty string.
    record.setName(nullptr);
    EXPECT_STREQ("", record.name());
}

TEST(ExceptionRecord, ReadingReplacesPresentFieldsButNotTheFlags) {
    Exception record;
    // Reading replaces the values but leaves the flags alone. name() and code() return 7 and "m",
    // yet the output shows only the name, because a default record flags only its name.
    record.initFromStdString(R"({"name":"X","code":7,"message":"m"})");
    EXPECT_STREQ("X", record.name());
    EXPECT_EQ(7, record.code());
    EXPECT_STREQ("m", record.message());
    EXPECT_EQ(R"({"name":"X"})", record.toStdString());

    Exception full("keep", 15);
    // This record already has name, code and message flagged. Reading {"code":9} changes only the
    // code from 15 to 9 and keeps the message "keep".
    full.initFromStdString(R"({"code":9})");
    EXPECT_EQ(R"({"name":"Exception","code":9,"message":"keep"})", full.toStdString());
}
