/*
 * Checks how the Error problem-document model reads from and writes to a JsonFile. Reading accepts
 * members in any order and drops any member the model does not hold, such as status. Writing
 * follows a fixed order (title, type, detail, instance) and emits only the members whose set flags
 * are true. An instance that is not an object is ignored, and a failed write inside an array
 * leaves the JsonFile cursor where it was.
 */
#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/models/Error.h"
#include "tarvex/zelconnector/models/ErrorInstance.h"

#include <gtest/gtest.h>

#include <memory>

using tarvex::tools::JsonFile;
using tarvex::zelconnector::models::Error;
using tarvex::zelconnector::models::ErrorInstance;

TEST(ErrorModel, ProblemDocumentsReadAndWriteInFieldOrder) {
    struct Case {
        const char* document;
        const char* written;
    };
    const Case cases[] = {
        {R"({"detail":"d","instance":{"pointer":"/amount"},"type":"about:blank","title":"Bad","status":400})",
         R"({"title":"Bad","type":"about:blank","detail":"d","instance":{"pointer":"/amount"}})"},
        {R"({"title":"Bad"})", R"({"title":"Bad"})"},
        {R"({"instance":{}})", R"({"instance":{}})"},
        {R"({"instance":"not an object","type":"t"})", R"({"type":"t"})"},
        {"{}", "{}"},
    };
    for (const auto& c : cases) {
        JsonFile json("");
        ASSERT_TRUE(json.unserialize(c.document, false));
        // fromJson returns a new Error that the caller owns, so it is held in a unique_ptr here.
        std::unique_ptr<Error> error(Error::fromJson(json));
        EXPECT_EQ(c.written, error->toStdString()) << c.document;
    }
}

TEST(ErrorModel, AbsentInstanceStaysUnset) {
    Error error;
    error.initFromStdString(R"({"title":"Bad","type":"t"})");
    // With no instance member, both set flags stay false. Writing checks these flags, so no
    // "instance" key appears in the output.
    EXPECT_FALSE(error.instanceIsSet);
    EXPECT_FALSE(error.instance.pointerIsSet);
    EXPECT_EQ(R"({"title":"Bad","type":"t"})", error.toStdString());
}

TEST(ErrorModel, TitleAndTypeConstructorWritesOnlyThose) {
    EXPECT_EQ(R"({"title":"Bad","type":"t"})", Error("Bad", "t").toStdString());
    // A constructed pointer is written on its own. A default ErrorInstance writes an empty object.
    EXPECT_EQ(R"({"pointer":"/a/0"})", ErrorInstance("/a/0").toStdString());
    EXPECT_EQ("{}", ErrorInstance().toStdString());
}

// Written inside an array, where no member can be created: nothing is written
// and the cursor stays where it was.
TEST(ErrorModel, FailedInstanceCreationLeavesTheCursorInPlace) {
    Error error("Bad", "t");
    error.instance = ErrorInstance("/p");
    // Assigning instance does not set its flag, so toJson would skip the instance unless
    // instanceIsSet is raised by hand.
    error.instanceIsSet = true;
    JsonFile json("");
    ASSERT_TRUE(json.unserialize(R"({"outer":[]})", false));
    // The cursor now sits inside the "outer" array, where toJson cannot create named members. The
    // lone "marker" in the output shows that title, type and instance were all left out, and that
    // setString("[0]") still acted on the same array.
    ASSERT_TRUE(json.enterChild("outer", true));
    error.toJson(json);
    json.setString("[0]", "marker");
    json.exitChild();
    std::string text;
    ASSERT_TRUE(json.serialize(text, false));
    EXPECT_EQ(R"({"outer":["marker"]})", text);
}
