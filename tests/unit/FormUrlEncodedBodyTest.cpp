/*
 * Tests the form body's byte-level escaping and unescaping, how encode joins a field map into one
 * text and decode splits text back into the map, and the builder that collects fields before
 * handing out a body. Encoding and decoding are checked alone and as a round trip through
 * toStdString and initFromStdString.
 */
#include "tarvex/zelconnector/http/body/FormUrlEncodedBody.h"
#include "tarvex/zelconnector/http/body/FormUrlEncodedBodyBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using tarvex::zelconnector::http::body::FormUrlEncodedBody;
using tarvex::zelconnector::http::body::FormUrlEncodedBodyBuilder;
using Fields = std::map<std::string, std::string>;

// Only A to Z, a to z, 0 to 9 and "-_.~" pass through unchanged. A space becomes "+", and every
// other byte, high bytes included, becomes "%" followed by two lower-case hex digits.
TEST(FormUrlEncodedBody, UrlEncodeEscapesEverythingButUnreservedBytes) {
    // The four-byte case is built with an explicit length so its leading NUL stays in the string;
    // a plain literal would end there.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"x y/z", "x+y%2fz"},
        {"a&b=c+d%", "a%26b%3dc%2bd%25"},
        {"\xc3\xa9", "%c3%a9"},
        {std::string("\0\x01\x7f\xff", 4), "%00%01%7f%ff"},
        {"\t\n", "%09%0a"},
    };
    FormUrlEncodedBody body;
    for (const auto& c : cases) EXPECT_EQ(c.out, body.urlEncode(c.in)) << c.in;
}

// Each "%" always consumes the next two characters and reads them in base 16 the way strtol does,
// keeping only the low byte, so "%4z" yields 4 and "%-1" yields 0xff. With fewer than two
// characters left, only the "%" itself is dropped.
TEST(FormUrlEncodedBody, UrlDecodeReadsEscapesLikeStrtol) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"%41%42+", "AB "},
        {"a%2", "a2"},           // "%" second to last: dropped, "2" copied
        {"a%", "a"},             // "%" last: dropped
        {"%c3%A9", "\xc3\xa9"},  // either case
        {"%4z", "\x04"},         // strtol stops at the first non-digit
        {"%zz", std::string(1, '\0')},
        {"%-1", "\xff"},                       // low byte of -1
        {"%%41", std::string(1, '\0') + "1"},  // "%4" holds no number: byte 0, then "1"
        {"a+b%20c", "a b c"},
        {"plain~text", "plain~text"},
    };
    FormUrlEncodedBody body;
    for (const auto& c : cases) EXPECT_EQ(c.out, body.urlDecode(c.in)) << c.in;
}

// Fields come out in the map's byte-wise key order, joined by "&", with key and value each
// escaped. An empty map writes nothing and makes encode return false, while a single empty key
// still writes "=".
TEST(FormUrlEncodedBody, EncodeJoinsFieldsInKeyOrder) {
    const struct {
        Fields fields;
        std::string text;
        bool written;
    } cases[] = {
        {{}, "", false},
        {{{"b", "2"}, {"a", "x y/z"}}, "a=x+y%2fz&b=2", true},
        {{{"grant_type", "refresh_token"}, {"refresh_token", "a.b=c"}},
         "grant_type=refresh_token&refresh_token=a.b%3dc",
         true},
        {{{"", ""}}, "=", true},
        {{{"B", "1"}, {"a", "2"}}, "B=1&a=2", true},  // byte-wise order: upper case first
    };
    for (const auto& c : cases) {
        FormUrlEncodedBody body(c.fields);
        std::ostringstream out;
        EXPECT_EQ(c.written, body.encode(out)) << c.text;
        EXPECT_EQ(c.text, out.str());
        EXPECT_EQ(c.text, body.toStdString());
    }
}

// Text is cut at each "&" the way getline cuts lines. So an empty piece between two "&" or before
// a lone "&" adds an empty key, but a final "&" adds nothing. Each piece splits at its first "=",
// a missing "=" gives an empty value, and a repeated key keeps its last value.
TEST(FormUrlEncodedBody, DecodeSplitsFieldsAndKeysFromValues) {
    const struct {
        std::string text;
        Fields fields;
    } cases[] = {
        {"k", {{"k", ""}}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&&b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"x+y%2fz=%41+", {{"x y/z", "A "}}},
        {"a=1&", {{"a", "1"}}},
        {"&", {{"", ""}}},
        {"=v", {{"", "v"}}},
    };
    for (const auto& c : cases) {
        FormUrlEncodedBody body;
        std::istringstream in(c.text);
        EXPECT_TRUE(body.decode(in)) << c.text;
        EXPECT_EQ(c.fields, body.getData()) << c.text;
    }
}

// Decoding merges into the fields already held. An empty stream fails and changes nothing, and a
// later value replaces an existing key while other keys stay.
TEST(FormUrlEncodedBody, DecodeAddsToExistingFieldsAndRefusesEmptyText) {
    FormUrlEncodedBody body({{"keep", "1"}, {"a", "old"}});
    std::istringstream empty("");
    EXPECT_FALSE(body.decode(empty));
    EXPECT_EQ((Fields{{"keep", "1"}, {"a", "old"}}), body.getData());
    body.initFromStdString("a=new");
    EXPECT_EQ((Fields{{"keep", "1"}, {"a", "new"}}), body.getData());
}

TEST(FormUrlEncodedBody, EncodedFormDecodesToTheSameFields) {
    const Fields fields{{"na me", "v&l=u+e%"}, {"\xc3\xa9", "~"}, {"", "empty key"}};
    FormUrlEncodedBody decoded;
    decoded.initFromStdString(FormUrlEncodedBody(fields).toStdString());
    EXPECT_EQ(fields, decoded.getData());
}

// Each build hands out a new body owned by the caller, so fields added afterwards reach only
// bodies built later. Adding a key twice keeps the second value.
TEST(FormUrlEncodedBodyBuilder, ChainsAddsKeepsLastValueAndBuildsCopies) {
    FormUrlEncodedBodyBuilder builder;
    builder.add("b", "2").add("a", "first").add("a", "x y/z");
    std::unique_ptr<FormUrlEncodedBody> body(builder.build());
    EXPECT_EQ("a=x+y%2fz&b=2", body->toStdString());
    EXPECT_EQ("application/x-www-form-urlencoded", body->getContentType());

    builder.add("c", "3");
    std::unique_ptr<FormUrlEncodedBody> second(builder.build());
    EXPECT_EQ("a=x+y%2fz&b=2", body->toStdString());  // the first body is not affected
    EXPECT_EQ("a=x+y%2fz&b=2&c=3", second->toStdString());
}
