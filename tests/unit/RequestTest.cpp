/*
 * Tests for Request and Request::Builder: the text form of a request, the HTTPS check, and how
 * ownership of the heap-allocated header and tag maps moves between requests, builders and
 * callers. A Request owns the raw map pointers it is given. pickHeaders and pickTags hand them
 * back once, and a copy gets maps of its own. A builder collects the URL, method, body and
 * headers, and build hands its maps to the new Request, so a second build gets none. Headers
 * holding CR, LF or NUL are refused with a runtime_error by both the constructor and the builder.
 */
#include "tarvex/zelconnector/http/request/Request.h"

#include <gtest/gtest.h>

#include <memory>

using tarvex::zelconnector::http::request::Request;
using tarvex::zelconnector::http::request::RequestMethod;
using Headers = Request::Headers;

namespace {

// Headers come from a factory function rather than a stored value because Request takes and owns
// the raw map pointer. Each case therefore makes a fresh map and releases it into the constructor.
struct ToStringCase {
    RequestMethod method;
    std::string url;
    std::unique_ptr<Headers> (*headers)();
    std::string expected;
};

// none yields a null map and empty yields a map with no entries; toString prints both without a
// headers part.
std::unique_ptr<Headers> none() { return nullptr; }
std::unique_ptr<Headers> empty() { return std::make_unique<Headers>(); }
std::unique_ptr<Headers> twoOutOfOrder() { return std::make_unique<Headers>(Headers{{"B", "2"}, {"A", "1"}}); }
std::unique_ptr<Headers> mixedCase() {
    return std::make_unique<Headers>(Headers{{"accept", "x"}, {"Accept", "a: b"}, {"Z", ""}});
}

}  // namespace

// The method prints as its enum number: GET 0, POST 1, DELETE 3 and OPTIONS 6 here, with PUT 2 and
// PATCH 4 further down. Headers print sorted by key as name:value, and the value is not escaped.
TEST(Request, ToStringPrintsMethodNumberUrlAndHeadersInKeyOrder) {
    const ToStringCase cases[] = {
        {RequestMethod::POST, "https://h/p?q=1", none, "Request{method=1, url=https://h/p?q=1}"},
        {RequestMethod::GET, "", empty, "Request{method=0, url=}"},
        {RequestMethod::OPTIONS, "u", twoOutOfOrder, "Request{method=6, url=u, headers=[A:1, B:2]}"},
        // Byte-wise order: upper case sorts before lower case.
        {RequestMethod::DELETE, "u", mixedCase, "Request{method=3, url=u, headers=[Accept:a: b, Z:, accept:x]}"},
    };
    for (const auto& c : cases) {
        // The body and the null tags do not appear in the text form.
        Request request(c.url, c.method, c.headers().release(), "body", nullptr);
        EXPECT_EQ(c.expected, request.toString());
    }
}

TEST(Request, IsHttpsNeedsTheExactLowerCasePrefix) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example", true}, {"https://", true},   {"HTTPS://api.example", false},
        {"http://api.example", false}, {"https:/", false},   {"", false},
        {" https://x", false},         {"https:///x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, Request(c.first, RequestMethod::GET, nullptr, "", nullptr).isHttps()) << c.first;
    }
}

// Each pick returns the owned pointer and leaves null behind, so the caller must delete the map,
// here through unique_ptr. A second pick returns null, and toString then shows no headers.
TEST(Request, PickHandsOverTheMapsOnce) {
    int tagValue = 0;
    Request request("u", RequestMethod::GET, new Headers{{"A", "1"}}, "", new Request::Tags{{"t", &tagValue}});
    std::unique_ptr<Headers> headers(request.pickHeaders());
    std::unique_ptr<Request::Tags> tags(request.pickTags());
    ASSERT_TRUE(headers && tags);
    EXPECT_EQ("1", headers->at("A"));
    EXPECT_EQ(&tagValue, tags->at("t"));
    EXPECT_EQ(nullptr, request.headers());
    EXPECT_EQ(nullptr, request.tags());
    EXPECT_EQ(nullptr, request.pickHeaders());
    EXPECT_EQ(nullptr, request.pickTags());
    EXPECT_EQ("Request{method=0, url=u}", request.toString());
}

// The copy's header map is its own and survives when the original's map is picked away. Assigning
// the original afterwards copies its now-null map, so the copy ends with none.
TEST(Request, CopiesOwnTheirMaps) {
    Request original("u", RequestMethod::PUT, new Headers{{"A", "1"}}, "b", nullptr);
    Request copy(original);
    std::unique_ptr<Headers> picked(original.pickHeaders());
    ASSERT_NE(nullptr, copy.headers());
    EXPECT_EQ("Request{method=2, url=u, headers=[A:1]}", copy.toString());
    EXPECT_EQ("b", copy.body());
    copy = original;
    EXPECT_EQ(nullptr, copy.headers());
}

// A default builder gives an empty URL, GET, an empty body and null maps. build returns a heap
// Request that the caller owns.
TEST(RequestBuilder, DefaultsToAnEmptyGetWithoutMaps) {
    std::unique_ptr<Request> request(Request::Builder().build());
    EXPECT_EQ("", request->url());
    EXPECT_EQ(RequestMethod::GET, request->method());
    EXPECT_EQ("", request->body());
    EXPECT_EQ(nullptr, request->headers());
    EXPECT_EQ(nullptr, request->tags());
}

// header overwrites a value only for an exactly equal name, so X-A goes from 1 to 2 while x-a
// stays a separate entry. removeHeader drops Gone and ignores a name that is not present.
TEST(RequestBuilder, HeaderReplacesEqualNamesAndKeepsCaseVariantsApart) {
    Request::Builder builder;
    builder.url("https://h").header("X-A", "1").header("X-A", "2").header("x-a", "3").header("Gone", "g");
    builder.removeHeader("Gone").removeHeader("absent");
    std::unique_ptr<Request> request(builder.build());
    EXPECT_EQ("Request{method=0, url=https://h, headers=[X-A:2, x-a:3]}", request->toString());
}

// removeHeader on a builder without a map leaves it null rather than making an empty one.
TEST(RequestBuilder, RemoveHeaderWithoutAMapCreatesNone) {
    std::unique_ptr<Request> request(Request::Builder().removeHeader("A").build());
    EXPECT_EQ(nullptr, request->headers());
}

// headers takes the pointer by reference and nulls it in every case. An empty builder adopts the
// map as it is. A builder with headers of its own lets the given entries win on equal names (A
// becomes given) and keeps the rest (Z). A null pointer leaves the builder without a map.
TEST(RequestBuilder, HeadersAdoptsOrMergesAndAlwaysClearsTheCallersPointer) {
    Headers* given = new Headers{{"A", "given"}, {"B", "b"}};
    Request::Builder adopting;
    adopting.headers(given);
    EXPECT_EQ(nullptr, given);
    std::unique_ptr<Request> adopted(adopting.build());
    EXPECT_EQ("Request{method=0, url=, headers=[A:given, B:b]}", adopted->toString());

    Headers* merged = new Headers{{"A", "given"}, {"C", "c"}};
    Request::Builder merging;
    merging.header("A", "own").header("Z", "z").headers(merged);
    EXPECT_EQ(nullptr, merged);
    std::unique_ptr<Request> request(merging.build());
    EXPECT_EQ("Request{method=0, url=, headers=[A:given, C:c, Z:z]}", request->toString());

    Headers* nothing = nullptr;
    std::unique_ptr<Request> untouched(Request::Builder().headers(nothing).build());
    EXPECT_EQ(nullptr, untouched->headers());
}

// Each case starts from POST with the body before. post, put, patch and delete_ replace both
// method and body, get and head keep the old body, and method sets both explicitly.
TEST(RequestBuilder, MethodSettersSetMethodAndBody) {
    struct Case {
        Request::Builder& (*apply)(Request::Builder&);
        RequestMethod method;
        std::string body;
    };
    const Case cases[] = {
        {[](Request::Builder& b) -> Request::Builder& { return b.post("p"); }, RequestMethod::POST, "p"},
        {[](Request::Builder& b) -> Request::Builder& { return b.put("u"); }, RequestMethod::PUT, "u"},
        {[](Request::Builder& b) -> Request::Builder& { return b.patch("a"); }, RequestMethod::PATCH, "a"},
        {[](Request::Builder& b) -> Request::Builder& { return b.delete_("d"); }, RequestMethod::DELETE, "d"},
        // get and head change the method only.
        {[](Request::Builder& b) -> Request::Builder& { return b.get(); }, RequestMethod::GET, "before"},
        {[](Request::Builder& b) -> Request::Builder& { return b.head(); }, RequestMethod::HEAD, "before"},
        {[](Request::Builder& b) -> Request::Builder& { return b.method(RequestMethod::OPTIONS, ""); },
         RequestMethod::OPTIONS, ""},
    };
    for (const auto& c : cases) {
        Request::Builder builder;
        builder.method(RequestMethod::POST, "before");
        std::unique_ptr<Request> request(c.apply(builder).build());
        EXPECT_EQ(c.method, request->method());
        EXPECT_EQ(c.body, request->body());
    }
}

// build moves the maps out of the builder but not the URL, so the second Request keeps u and has
// null headers.
TEST(RequestBuilder, BuildHandsOverTheMapsSoASecondBuildHasNone) {
    Request::Builder builder;
    builder.url("u").header("A", "1");
    std::unique_ptr<Request> first(builder.build());
    std::unique_ptr<Request> second(builder.build());
    ASSERT_NE(nullptr, first->headers());
    EXPECT_EQ(nullptr, second->headers());
    EXPECT_EQ("u", second->url());
}

// Building from a Request takes its header and tag maps and leaves the original with null ones.
// Later header calls add to the taken map, and the tags reach the rebuilt request unchanged.
TEST(RequestBuilder, FromRequestTakesOverItsMaps) {
    int tagValue = 0;
    Request original("https://h", RequestMethod::PATCH, new Headers{{"A", "1"}}, "body",
                     new Request::Tags{{"t", &tagValue}});
    Request::Builder builder(original);
    EXPECT_EQ(nullptr, original.headers());
    EXPECT_EQ(nullptr, original.tags());
    std::unique_ptr<Request> rebuilt(builder.header("B", "2").build());
    EXPECT_EQ("Request{method=4, url=https://h, headers=[A:1, B:2]}", rebuilt->toString());
    EXPECT_EQ("body", rebuilt->body());
    ASSERT_NE(nullptr, rebuilt->tags());
    EXPECT_EQ(&tagValue, rebuilt->tags()->at("t"));
}

// A header name or value with CR, LF or NUL would add lines of its own to the
// request: neither the constructor nor the builder makes such a request.
TEST(RequestBuilder, HeadersThatBreakTheirLineAreATransportError) {
    // Each case breaks one rule: CRLF, a bare LF, a bare CR or a NUL inside the value, or CRLF
    // inside the name. The explicit length 10 keeps the NUL in the string.
    const Headers cases[] = {
        {{"Authorization", "Bearer a.b.c\r\nX-Forged: 1"}},
        {{"Authorization", "Bearer a.b.c\nX-Forged: 1"}},
        {{"Authorization", "Bearer a.b.c\rX-Forged: 1"}},
        {{"Authorization", std::string("Bearer a\0b", 10)}},
        {{"X-Forged: 1\r\nAccept", "x"}},
    };
    for (const Headers& headers : cases) {
        SCOPED_TRACE(headers.begin()->first + "=" + headers.begin()->second);
        Request::Builder builder;
        for (const auto& header : headers) builder.header(header.first, header.second);
        try {
            std::unique_ptr<Request> built(builder.build());
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            // The builder throws a runtime_error whose message carries a JSON code of 5, and only
            // that code is checked. The constructor is checked only for the exception type.
            EXPECT_NE(std::string::npos, std::string(e.what()).find("\"code\":5")) << e.what();
        }
        EXPECT_THROW(Request("https://h/p", RequestMethod::GET, new Headers(headers), "", nullptr), std::runtime_error);
    }
    // A typical bearer value with dot, dash, underscore, tilde, plus, slash and equals is accepted
    // as one header.
    std::unique_ptr<Request> fine(Request::Builder().header("Authorization", "Bearer a.b-c_d~e+f/g=").build());
    EXPECT_EQ(1u, fine->headers()->size());
}
