// Caller text placed into URLs stays one path segment or one query value.
#include "tarvex/zelconnector/http/url/UrlComponent.h"

#include <gtest/gtest.h>

using tarvex::zelconnector::http::UrlComponent;

namespace {

TEST(UrlComponent, EncodesEverythingThatCouldChangeTheUrl) {
    const struct {
        const char* text;
        const char* segment;
        const char* value;
    } cases[] = {
        {"0f8fad5b-d9cb-469f-A165-70867728950e", "0f8fad5b-d9cb-469f-A165-70867728950e",
         "0f8fad5b-d9cb-469f-A165-70867728950e"},
        {"MERCHANT", "MERCHANT", "MERCHANT"},
        {"a/../b?x=1", "a%2F..%2Fb%3Fx%3D1", "a%2F..%2Fb%3Fx%3D1"},
        {"..", "%2E%2E", ".."},
        {".", "%2E", "."},
        {"card.brand", "card.brand", "card.brand"},
        {"a b+c&d#e%", "a%20b%2Bc%26d%23e%25", "a%20b%2Bc%26d%23e%25"},
        {"caf\xc3\xa9", "caf%C3%A9", "caf%C3%A9"},
        // Escapes the caller made stay as they are; a "%" that starts none is encoded.
        {"a%20b%2Fc%c3%a9", "a%20b%2Fc%c3%a9", "a%20b%2Fc%c3%a9"},
        {"100%", "100%25", "100%25"},
        {"%2", "%252", "%252"},
        {"%zz%4g", "%25zz%254g", "%25zz%254g"},
        {"%2E%2E", "%2E%2E", "%2E%2E"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlComponent::pathSegment(c.text), c.segment) << c.text;
        EXPECT_EQ(UrlComponent::queryValue(c.text), c.value) << c.text;
    }
}

}  // namespace
