/*
 * Checks the JSON envelope that the response classes print and read back, the text constructor's
 * handling of malformed or partial input, and how the header map is taken out of a response with
 * pickHeaders. The round-trip cases build one response to print and a second of the same class
 * filled with different values, then read the printed text into the second. The read-back only
 * passes if reading overwrites every member that the text carries. The expected strings fix the
 * member order: code, statusCode, headers, then each class's own members.
 */
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"
#include "tarvex/zelconnector/http/response/InformationalResponse.h"
#include "tarvex/zelconnector/http/response/RedirectionResponse.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/ServerErrorResponse.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace tarvex::zelconnector::http::response;
using Headers = ApiResponse::Headers;

namespace {

// Returns a new map on each call, so no two responses are given the same map. The expected
// envelopes list Content-Type before X-A because printing sorts keys, and 'C' sorts before 'X'.
Headers* someHeaders() { return new Headers{{"X-A", "1"}, {"Content-Type", "application/json"}}; }
// Holds a header that a correct read-back must replace; a leftover "Stale" entry would show up in
// the printed text.
Headers* staleHeaders() { return new Headers{{"Stale", "s"}}; }

// One row of the round-trip table: a response to print, a differently filled target of the same
// class, and the exact text both must print.
struct EnvelopeCase {
    const char* name;
    std::function<ApiResponse*()> make;   // the response to print
    std::function<ApiResponse*()> blank;  // same class, other values: target of the read-back
    // Exact expected text. Null headers leave out the "headers" member, while an empty map prints
    // as "headers":{}.
    const char* envelope;
};

// The code values 0 to 5 follow the order of the cases, from Success to ConnectError. The
// informational row shows that null headers print no "headers" member, the redirection row prints
// an empty map, and the server-error row keeps an empty body as "body":"".
const EnvelopeCase envelopeCases[] = {
    {"success", [] { return new SuccessResponse("{\"a\":[1,\"x\"]}", 200, someHeaders()); },
     [] { return new SuccessResponse("old", 1, staleHeaders()); },
     R"({"code":0,"statusCode":200,"headers":{"Content-Type":"application/json","X-A":"1"},"data":"{\"a\":[1,\"x\"]}"})"},
    {"informational", [] { return new InformationalResponse("Informational response", 101, nullptr); },
     [] { return new InformationalResponse("old", 1, nullptr); },
     R"({"code":1,"statusCode":101,"statusText":"Informational response"})"},
    {"redirection", [] { return new RedirectionResponse(302, new Headers); },
     [] { return new RedirectionResponse(1, staleHeaders()); }, R"({"code":2,"statusCode":302,"headers":{}})"},
    {"client error", [] { return new ClientErrorResponse("Client error", "{\"detail\":\"no\"}", 404, someHeaders()); },
     [] { return new ClientErrorResponse("m", "b", 1, staleHeaders()); },
     R"({"code":3,"statusCode":404,"headers":{"Content-Type":"application/json","X-A":"1"},"message":"Client error","body":"{\"detail\":\"no\"}"})"},
    {"server error", [] { return new ServerErrorResponse("Server error", "", 503, nullptr); },
     [] { return new ServerErrorResponse("m", "b", 1, nullptr); },
     R"({"code":4,"statusCode":503,"message":"Server error","body":""})"},
    {"transport",
     [] {
         // The quote and newline in the header value must come out escaped as \" and \n in the
         // envelope.
         return new ApiResponse(ResponseType::ConnectError, 7, new Headers{{"error", "a \"b\"\n"}});
     },
     [] { return new ApiResponse(ResponseType::Success, 1, staleHeaders()); },
     R"({"code":5,"statusCode":7,"headers":{"error":"a \"b\"\n"}})"},
};

}  // namespace

TEST(ResponseEnvelope, PrintsAndReadsBackEveryClass) {
    for (const auto& c : envelopeCases) {
        SCOPED_TRACE(c.name);
        // The unique_ptr frees only the response; the header map was handed to the response's
        // constructor.
        std::unique_ptr<ApiResponse> printed(c.make());
        EXPECT_EQ(c.envelope, printed->toStdString());

        std::unique_ptr<ApiResponse> read(c.blank());
        // The target starts with status 1 and, in most rows, stale headers, so matching output
        // proves that reading replaced them.
        read->initFromStdString(c.envelope);
        EXPECT_EQ(c.envelope, read->toStdString());
        // A matching code and status also show that reading changed the numbers and not just the
        // printed text.
        EXPECT_EQ(printed->code(), read->code());
        EXPECT_EQ(printed->statusCode(), read->statusCode());
    }
}

TEST(ResponseEnvelope, SubclassFieldsSurviveTheRoundTrip) {
    SuccessResponse success("", 0, nullptr);
    // The non-ASCII character checks that UTF-8 text in the data survives printing and parsing.
    success.initFromStdString(SuccessResponse("body \u00e9", 201, someHeaders()).toStdString());
    EXPECT_EQ("body \u00e9", success.data());
    ASSERT_NE(nullptr, success.headers());
    EXPECT_EQ((Headers{{"X-A", "1"}, {"Content-Type", "application/json"}}), *success.headers());

    // The source has null headers, so the envelope has no "headers" member and the target's
    // headers stay null.
    ClientErrorResponse client("", "", -1, nullptr);
    client.initFromStdString(ClientErrorResponse("Client error", "B", 409, nullptr).toStdString());
    EXPECT_EQ("Client error", client.message());
    EXPECT_EQ("B", client.body());
    EXPECT_EQ(nullptr, client.headers());
}

TEST(ResponseEnvelope, TextConstructorReadsTheCommonMembers) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {R"({"code":4})", R"({"code":4,"statusCode":0})"},
        {"not json", R"({"code":0,"statusCode":0})"},
        {"", R"({"code":0,"statusCode":0})"},
        {nullptr, R"({"code":0,"statusCode":0})"},
        {"[3,404]", R"({"code":0,"statusCode":0})"},
        {R"({"statusCode":500})", R"({"code":0,"statusCode":500})"},
        {R"({"code":99,"statusCode":-1})", R"({"code":99,"statusCode":-1})"},
        // Subclass members are ignored; headers come out in key order.
        {R"({"code":3,"statusCode":404,"headers":{"b":"2","a":"1"},"message":"m","body":"x"})",
         R"({"code":3,"statusCode":404,"headers":{"a":"1","b":"2"}})"},
        // Header values that are not text keep their JSON text.
        {R"({"code":2,"headers":{"n":5,"o":{"k":true}}})",
         R"({"code":2,"statusCode":0,"headers":{"n":"5","o":"{\"k\":true}"}})"},
        // "headers" that is not an object gives an empty map.
        {R"({"code":1,"headers":["a","b"]})", R"({"code":1,"statusCode":0,"headers":{}})"},
        {R"({"code":1,"headers":"x"})", R"({"code":1,"statusCode":0,"headers":{}})"},
        // Names that look like index keys are still names.
        {R"({"code":3,"headers":{"[1]":"a","[0]":"b"}})",
         R"({"code":3,"statusCode":0,"headers":{"[0]":"b","[1]":"a"}})"},
    };
    for (const auto& c : cases) {
        // A null text falls back to code 0 and status 0, the same as empty text, non-JSON text or
        // a JSON array.
        ApiResponse response(c.text);
        EXPECT_EQ(c.printed, response.toStdString()) << (c.text ? c.text : "null");
    }
}

TEST(ResponseEnvelope, OnlyAServerErrorCodeGivesNoHeaderMap) {
    // With no "headers" member in the text, the header pointer stays null rather than pointing to
    // an empty map.
    ApiResponse response(R"({"code":4})");
    EXPECT_EQ(ResponseType::ServerError, response.code());
    EXPECT_EQ(0, response.statusCode());
    EXPECT_EQ(nullptr, response.headers());
}

TEST(ResponseEnvelope, ReadingKeepsStatusAndHeadersThatTheEnvelopeLacks) {
    InformationalResponse response("old", 100, new Headers{{"K", "v"}});
    // The text lacks statusCode and headers, so the 100 and {"K":"v"} set by the constructor
    // remain. The class's own statusText is still reset to empty.
    response.initFromStdString(R"({"code":1})");
    EXPECT_EQ("", response.statusText());
    EXPECT_EQ(100, response.statusCode());
    EXPECT_EQ(R"({"code":1,"statusCode":100,"headers":{"K":"v"},"statusText":""})", response.toStdString());
}

TEST(ResponseEnvelope, TransportErrorEscapesAnyText) {
    // transportError is static and builds a ConnectError envelope (code 5) directly as text.
    EXPECT_EQ(R"({"code":5,"statusCode":-1,"headers":{"error":"SSL profile not created"}})",
              ApiResponse::transportError(-1, "SSL profile not created"));
    // Quote, backslash, braces, newline and tab must all be escaped so that the envelope stays
    // valid JSON.
    const std::string error = "CURL request failed: Couldn't resolve \"host\"\\ {}\n\t";
    const std::string envelope = ApiResponse::transportError(6, error);
    EXPECT_EQ(
        R"({"code":5,"statusCode":6,"headers":{"error":"CURL request failed: Couldn't resolve \"host\"\\ {}\n\t"}})",
        envelope);
    ApiResponse read(envelope.c_str());
    EXPECT_EQ(ResponseType::ConnectError, read.code());
    ASSERT_NE(nullptr, read.headers());
    // Reading the envelope back must undo every escape and return the exact original text.
    EXPECT_EQ(error, read.headers()->at("error"));
}

TEST(SuccessResponseData, ReadsOnlyFromASuccessResponse) {
    SuccessResponse success("payload", 200, nullptr);
    const ApiResponse* asBase = &success;
    // The static data overload accepts a base pointer and reads the payload only when the object
    // is a SuccessResponse.
    EXPECT_EQ("payload", SuccessResponse::data(asBase));

    ClientErrorResponse failure("Client error", "payload", 400, nullptr);
    // A response of another class, or a null pointer, throws std::runtime_error instead of
    // returning text.
    EXPECT_THROW(SuccessResponse::data(&failure), std::runtime_error);
    EXPECT_THROW(SuccessResponse::data(nullptr), std::runtime_error);
}

TEST(Response, PickHeadersHandsTheMapOverOnce) {
    Response response(ResponseType::ClientError, 600, "text", new Headers{{"A", "1"}});
    EXPECT_EQ(ResponseType::ClientError, response.code());
    EXPECT_EQ(600, response.statusCode());
    EXPECT_EQ("text", response.body());
    // pickHeaders hands the map to the caller, here the unique_ptr, and sets the response's own
    // pointer to null.
    std::unique_ptr<Headers> headers(response.pickHeaders());
    ASSERT_NE(nullptr, headers);
    EXPECT_EQ("1", headers->at("A"));
    EXPECT_EQ(nullptr, response.headers());
    // A second pick finds nothing left, so the map is handed out at most once.
    EXPECT_EQ(nullptr, response.pickHeaders());
}

TEST(ApiResponse, PickHeadersLeavesTheEnvelopeWithoutHeaders) {
    ClientErrorResponse response("Client error", "b", 404, new Headers{{"A", "1"}});
    std::unique_ptr<Headers> headers(response.pickHeaders());
    ASSERT_NE(nullptr, headers);
    // After the pick, the envelope has no "headers" member, as if it had been built with null
    // headers.
    EXPECT_EQ(R"({"code":3,"statusCode":404,"message":"Client error","body":"b"})", response.toStdString());
}
