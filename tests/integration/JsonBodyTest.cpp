/*
 * Tests JsonBody through a small subclass that maps one member. The tests cover decoding and
 * encoding, the check that text is a single JSON document, and how loadFile reports missing,
 * empty, broken and unreadable files. The saveFile tests cover file modes, replacing a file with
 * nothing left over, and keeping the earlier file when the write fails or the file is read-only.
 * Several cases compare log records by level and text.
 */
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include "LogCapture.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

using tarvex::tools::JsonFile;
using tarvex::zelconnector::http::body::JsonBody;
using zeltest::ScratchDir;

namespace {

// Serialized compactly, in the form the expected strings use.
std::string textOf(const JsonFile& doc) {
    std::string out;
    doc.serialize(out, false);
    return out;
}

// A record with one member, to see what decode and encode hand over.
class NamedRecord : public JsonBody {
public:
    std::string name;
    // Lets toJson leave out a name that was never decoded.
    bool nameIsSet = false;
    void initFromJson(JsonFile& json) override {
        // A document without "name" leaves the earlier value in place.
        if (json.exists("name")) {
            name = json.getString("name");
            nameIsSet = true;
        }
    }
    void toJson(JsonFile& json) const override {
        if (nameIsSet) json.setString("name", name);
    }
};

}  // namespace

TEST(JsonBody, EncodesAndDecodesThroughTheRecordMapping) {
    JsonBody empty;
    // The base class maps no members, so it encodes as an empty object.
    EXPECT_EQ("{}", empty.toStdString());
    EXPECT_EQ("application/json", empty.getContentType());

    NamedRecord record;
    record.initFromStdString(R"({"name":"n1","other":1})");
    EXPECT_EQ("n1", record.name);
    // "other" was never read, so it is not written back.
    EXPECT_EQ(R"({"name":"n1"})", record.toStdString());

    record.initFromStdString("{not json");
    record.initFromString(nullptr);
    EXPECT_EQ("n1", record.name);  // unparsable text leaves the record as it was
}

TEST(JsonBody, IsJsonContentTypeAcceptsExactlyJsonDocuments) {
    const struct {
        const char* text;
        bool json;
    } cases[] = {{"{}", true}, {"[1,2]", true}, {"\"s\"", true},  {" {\"a\":null} ", true},
                 {"", false},  {"{", false},    {"{a:1}", false}, {"{} {}", false}};
    for (const auto& c : cases) EXPECT_EQ(c.json, JsonBody::isJsonContentType(c.text)) << c.text;
}

TEST(JsonBody, LoadFileReportsMissingEmptyAndBrokenFiles) {
    ScratchDir dir;
    zeltest::LogCapture log;
    JsonFile doc("");
    // The document starts with content so the empty-file case can show it is left untouched.
    ASSERT_TRUE(doc.unserialize(R"({"kept":true})", false));

    EXPECT_FALSE(JsonBody::loadFile(dir / "missing.json", doc));
    EXPECT_TRUE(log.contains(3, "JsonBody::loadFile unable to open file " + (dir / "missing.json")));

    zeltest::writeFile(dir / "empty.json", "");
    // An empty file counts as success at log level 4 and changes nothing.
    EXPECT_TRUE(JsonBody::loadFile(dir / "empty.json", doc));
    EXPECT_TRUE(log.contains(4, "JsonBody::loadFile file is empty"));
    EXPECT_EQ(R"({"kept":true})", textOf(doc));

    zeltest::writeFile(dir / "broken.json", "{\"a\":");
    // Half-written JSON fails.
    EXPECT_FALSE(JsonBody::loadFile(dir / "broken.json", doc));

    // Opens, but cannot be read: reported like a file that does not open.
    std::filesystem::create_directory(dir / "folder.json");
    EXPECT_FALSE(JsonBody::loadFile(dir / "folder.json", doc));
    EXPECT_TRUE(log.contains(3, "JsonBody::loadFile unable to open file " + (dir / "folder.json")));

    zeltest::writeFile(dir / "good.json", R"({"b":[1,{"c":"d"}]})");
    // A readable file replaces the whole earlier content of doc.
    EXPECT_TRUE(JsonBody::loadFile(dir / "good.json", doc));
    EXPECT_EQ(R"({"b":[1,{"c":"d"}]})", textOf(doc));
}

TEST(JsonBody, SaveFileWritesTheWholeDocumentWithPrivateModeForNewFiles) {
    ScratchDir dir;
    // With no umask, the 0600 mode on the new file can only come from saveFile.
    zeltest::ScopedUmask noMask(0);
    JsonFile doc(R"({"z":1,"a":{"k":"v"}})");
    ASSERT_TRUE(JsonBody::saveFile(dir / "new.json", doc));
    EXPECT_EQ(R"({"z":1,"a":{"k":"v"}})", zeltest::readFile(dir / "new.json"));
    EXPECT_EQ(0600, zeltest::fileMode(dir / "new.json"));

    // The earlier text is longer than the new one, so no leftover tail may remain, and its 0644
    // mode must be kept.
    zeltest::writeFile(dir / "shared.json", "{\"old\":true, \"longer\": \"than the new text\"}");
    ASSERT_EQ(0, ::chmod((dir / "shared.json").c_str(), 0644));
    ASSERT_TRUE(JsonBody::saveFile(dir / "shared.json", doc));
    EXPECT_EQ(R"({"z":1,"a":{"k":"v"}})", zeltest::readFile(dir / "shared.json"));
    EXPECT_EQ(0644, zeltest::fileMode(dir / "shared.json"));
    // Only the two target files remain, with no temporary file beside them.
    EXPECT_EQ((std::vector<std::string>{"new.json", "shared.json"}), zeltest::listDir(dir.path()));
}

TEST(JsonBody, FailedSaveLeavesTheEarlierFileByteForByte) {
    ScratchDir dir;
    const std::string earlier = "{\"zelEnvironment\": \"int\",\n  \"keep\": [1, 2, 3]}\n";
    zeltest::writeFile(dir / "p.json", earlier);
    JsonFile doc("");
    doc.setString("big", std::string(100000, 'x'));

    // The limit leaves room for the log record but not for the new document.
    const int status = zeltest::runWithFileSizeLimit(4096, [&] {
        zeltest::LogCapture log;
        const bool saved = JsonBody::saveFile(dir / "p.json", doc);
        const bool logged = log.contains(3, "JsonBody::saveFile unable to open file " + (dir / "p.json"));
        ::_exit(!saved && logged ? 0 : 1);
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(earlier, zeltest::readFile(dir / "p.json"));
    EXPECT_EQ(std::vector<std::string>{"p.json"}, zeltest::listDir(dir.path()));  // no stray temporary file
}

// The file is replaced through a rename, which a read-only file would not
// stop by itself.
TEST(JsonBody, SaveLeavesAReadOnlyFileAsItWas) {
    ScratchDir dir;
    const std::string earlier = "{\"pinned\":true}";
    zeltest::writeFile(dir / "p.json", earlier);
    ASSERT_EQ(0, ::chmod((dir / "p.json").c_str(), 0444));
    JsonFile doc(R"({"changed":true})");
    // In a child bound by file modes, success makes the exit status 1.
    const int status = zeltest::runBoundByFileModes([&] { ::_exit(JsonBody::saveFile(dir / "p.json", doc) ? 1 : 0); });
    EXPECT_EQ(0, status);
    EXPECT_EQ(earlier, zeltest::readFile(dir / "p.json"));
    EXPECT_EQ(std::vector<std::string>{"p.json"}, zeltest::listDir(dir.path()));
}

TEST(JsonBody, SaveIntoMissingDirectoryFailsAndLogs) {
    ScratchDir dir;
    zeltest::LogCapture log;
    JsonFile doc("");
    // The parent folder does not exist, so nothing can be opened.
    EXPECT_FALSE(JsonBody::saveFile(dir / "missing/p.json", doc));
    EXPECT_TRUE(log.contains(3, "JsonBody::saveFile unable to open file"));
}
