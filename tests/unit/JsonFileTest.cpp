/*
 * Tests the JSON document's cursor: parsing with a nesting limit, moving into and out of objects
 * and arrays, reading members by name or by "[i]" position, and writing members in the order the
 * document already has.
 */
#include "tarvex/tools/JsonFile.h"

#include <gtest/gtest.h>

using tarvex::tools::JsonFile;

TEST(JsonFile, EmptyDocumentSerialisesAsEmptyObject) {
    JsonFile doc("");
    std::string out;
    ASSERT_TRUE(doc.serialize(out, false));
    EXPECT_EQ("{}", out);
}

TEST(JsonFile, RejectsTextThatDoesNotParse) {
    for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]"}) {
        JsonFile doc("");
        EXPECT_FALSE(doc.unserialize(text, false)) << text;
    }
}

// Exactly MAX_DEPTH open brackets still parse, and one more fails. The same document is reused
// after the refusal, so a failed parse leaves it usable.
TEST(JsonFile, RefusesNestingDeeperThanTheLimit) {
    JsonFile doc("");
    std::string deep(JsonFile::MAX_DEPTH + 1, '[');
    deep += std::string(JsonFile::MAX_DEPTH + 1, ']');
    EXPECT_FALSE(doc.unserialize(deep, false));
    std::string ok(JsonFile::MAX_DEPTH, '[');
    ok += std::string(JsonFile::MAX_DEPTH, ']');
    EXPECT_TRUE(doc.unserialize(ok, false));
}

TEST(JsonFile, CursorWalksObjectsArraysAndIndexKeys) {
    JsonFile doc("");
    ASSERT_TRUE(doc.unserialize(R"({"z":1,"a":{"k":"v","n":7},"list":[{"id":"x"},"s",{"id":"y"}]})", false));
    EXPECT_TRUE(doc.exists("a"));
    EXPECT_FALSE(doc.exists("b"));
    // "[i]" names the i-th member in the text's own order, not in sorted order, so "z" comes
    // first.
    EXPECT_EQ("z", doc.getName("[0]"));
    EXPECT_EQ("a", doc.getName("[1]"));
    ASSERT_TRUE(doc.enterChild("a", true));
    EXPECT_EQ(2, doc.getChildrenCount());
    EXPECT_EQ("v", doc.getString("k"));
    EXPECT_EQ(7, doc.getInt("n"));
    // Missing members read as 0 and as "" rather than failing.
    EXPECT_EQ(0, doc.getInt("missing"));
    EXPECT_EQ("", doc.getString("missing"));
    doc.exitChild();
    ASSERT_TRUE(doc.enterChild("list", true));
    EXPECT_EQ(3, doc.getChildrenCount());
    EXPECT_FALSE(doc.enterChildId(1));  // a string is not entered
    ASSERT_TRUE(doc.enterChildId(2));
    EXPECT_EQ("y", doc.getString("id"));
    doc.exitChild();
    EXPECT_EQ("s", doc.getString("[1]"));
    doc.exitChild();
    EXPECT_FALSE(doc.enterChild("z", true));
}

TEST(JsonFile, WritesKeepMemberOrderAndExistingObjects) {
    JsonFile doc("");
    ASSERT_TRUE(doc.unserialize(R"({"b":{"keep":true},"a":1})", false));
    // On an existing object, createObject enters it and keeps its members, so "name" lands after
    // "keep".
    ASSERT_TRUE(doc.createObject("b"));
    doc.setString("name", "n");
    doc.exitChild();
    doc.setLongLong("big", 1700000000123LL);
    ASSERT_TRUE(doc.createArray("list"));
    ASSERT_TRUE(doc.createObject(JsonFile::indexKey(0)));
    doc.setInt("i", 5);
    doc.exitChild();
    doc.setString(JsonFile::indexKey(1), "two");
    // The array holds only indexes 0 and 1 at this point, so index 5, past its end, is refused.
    EXPECT_FALSE(doc.createObject(JsonFile::indexKey(5)));
    doc.exitChild();
    std::string out;
    ASSERT_TRUE(doc.serialize(out, false));
    EXPECT_EQ(R"({"b":{"keep":true,"name":"n"},"a":1,"big":1700000000123,"list":[{"i":5},"two"]})", out);
    EXPECT_EQ(1700000000123LL, doc.getLongLong("big", 0));
    EXPECT_EQ(42LL, doc.getLongLong("none", 42));
}
