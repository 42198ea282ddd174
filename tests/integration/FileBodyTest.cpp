/*
 * Tests FileBody as a download target and as an upload source. As a download target it is built
 * from a folder and response headers: it takes a file name from Content-Disposition, cleans it,
 * creates the file empty, and decode fills it from a stream. As an upload source it opens an
 * existing file, reports its length, and encode or writeTo read it out, again on each later round.
 * Each test uses its own ScratchDir, so the folder listing and file mode it checks see only what
 * the body made.
 */
#include "tarvex/zelconnector/http/body/FileBody.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using tarvex::zelconnector::http::body::FileBody;
using zeltest::ScratchDir;

// Each case pairs a header value with the name the body must create. Quotes are stripped, and
// directory parts end at either slash. Only the first filename parameter counts, and other
// parameters are ignored. A base shorter than three characters becomes "download" and keeps its
// extension, so "x.pdf" gives "download.pdf", ".hidden" gives "download.hidden" and "ab" gives
// "download".
TEST(FileBody, DownloadNameFollowsContentDisposition) {
    const struct {
        const char* disposition;  // nullptr: no header
        std::string name;
    } cases[] = {
        {"attachment; filename=\"receipt.pdf\"", "receipt.pdf"},
        {"attachment; filename=x.pdf", "download.pdf"},  // base shorter than 3
        {nullptr, "download"},
        {"attachment", "download"},
        {"attachment; filename=\"report\"; size=10", "report"},
        {"attachment; filename=abc", "abc"},
        {"attachment; filename=ab", "download"},
        {"attachment; filename=archive.tar.gz", "archive.tar.gz"},
        {"attachment; filename=.hidden", "download.hidden"},
        {"attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"attachment; filename=\"..\\\\..\\\\evil.txt\"", "evil.txt"},
        {"attachment; filename=\"dir/\"", "download"},
        {"attachment; filename=..", "download."},
        {"attachment; filename=", "download"},
        {"attachment; filename=\"a\"b\"c.txt\"", "abc.txt"},  // every quote removed
        {"attachment; filename=one.pdf; filename=two.pdf", "one.pdf"},
    };
    // A fresh folder per case lets the listing below show exactly the one file that this case's
    // constructor created.
    for (const auto& c : cases) {
        ScratchDir dir;
        // Every case sends a PDF content type, yet names without a usable base end as plain
        // "download", so the type never supplies an extension.
        std::map<std::string, std::string> headers{{"Content-Type", "application/pdf"}};
        if (c.disposition != nullptr) headers["Content-Disposition"] = c.disposition;
        FileBody body(dir.path(), headers);
        EXPECT_EQ(dir / c.name, body.getFilePath()) << (c.disposition ? c.disposition : "(none)");
        // A single entry shows the constructor created its file under the expected name and made
        // nothing else in the folder.
        EXPECT_EQ(std::vector<std::string>{c.name}, zeltest::listDir(dir.path()));
    }
}

// A zero byte in the name would end it early for open(2) ("folder/..").
TEST(FileBody, DownloadNameDropsControlBytes) {
    // The size minus one keeps the embedded zero byte; building the string from the pointer alone
    // would stop at it.
    const char disposition[] = "attachment; filename=\"..\0\x1e\"..\x7f\"";
    const std::map<std::string, std::string> headers{
        {"Content-Disposition", std::string(disposition, sizeof(disposition) - 1)}};
    // The static downloadPath only computes the path, so the folder need not exist. Once the zero
    // and control bytes and the quotes are dropped, four dots remain; the base before the last dot
    // has three characters and is kept.
    EXPECT_EQ("/app/....", FileBody::downloadPath("/app", headers));
}

TEST(FileBody, DownloadHeaderNameIsCaseSensitive) {
    ScratchDir dir;
    // The lower-case header key is not matched, so the default name is used.
    FileBody body(dir.path(), {{"content-disposition", "attachment; filename=receipt.pdf"}});
    EXPECT_EQ(dir / "download", body.getFilePath());
}

TEST(FileBody, DownloadTargetIsEmptiedAndPrivate) {
    ScratchDir dir;
    // A file already at the target name must be truncated, not appended to.
    zeltest::writeFile(dir / "receipt.pdf", "old content");
    {
        // The inner scope destroys the body before the umask changes below.
        FileBody body(dir.path(), {{"Content-Disposition", "attachment; filename=receipt.pdf"}});
        EXPECT_EQ("", zeltest::readFile(body.getFilePath()));
    }
    // With the umask cleared, a 0600 mode can only come from the body's own create call.
    zeltest::ScopedUmask noMask(0);
    FileBody fresh(dir.path(), {{"Content-Disposition", "attachment; filename=fresh.pdf"}});
    EXPECT_EQ(0600, zeltest::fileMode(fresh.getFilePath()));
}

TEST(FileBody, DownloadIntoMissingFolderThrows) {
    ScratchDir dir;
    const std::string folder = dir / "missing";
    try {
        // The constructor throws, with the full target path in the message, when the folder is
        // absent.
        FileBody body(folder, {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Could not open file for writing: " + folder + "/download", std::string(e.what()));
    }
}

TEST(FileBody, DecodeWritesTheStreamIntoTheFile) {
    ScratchDir dir;
    FileBody body(dir.path(), {{"Content-Disposition", "attachment; filename=\"data.bin\""}});
    // The length is given explicitly because the payload holds a zero byte and a 0xff byte.
    const std::string payload("line 1\n\0binary\xff", 15);
    std::istringstream in(payload);
    EXPECT_TRUE(body.decode(in));
    EXPECT_EQ(payload, zeltest::readFile(body.getFilePath()));

    std::istringstream empty("");
    // A second decode with an empty stream leaves an empty file, so each decode rewrites the file
    // from its start.
    EXPECT_TRUE(body.decode(empty));
    EXPECT_EQ("", zeltest::readFile(body.getFilePath()));
}

TEST(FileBody, DecodeReportsAFailedWrite) {
    ScratchDir dir;
    FileBody body(dir.path(), {{"Content-Disposition", "attachment; filename=\"big.bin\""}});
    // The work runs under a 16-byte file-size limit and reports through its exit code: 0 means
    // decode returned false for the write that could not complete.
    const int status = zeltest::runWithFileSizeLimit(16, [&body] {
        std::istringstream in(std::string(200000, 'x'));
        ::_exit(body.decode(in) ? 1 : 0);
    });
    EXPECT_EQ(0, status);
}

TEST(FileBody, UploadReadsTheWholeFileRepeatedly) {
    ScratchDir dir;
    const std::string content = std::string("head\0", 5) + std::string(100000, 'z');
    zeltest::writeFile(dir / "up.bin", content);
    std::unique_ptr<FileBody> body(FileBody::fromFile(dir / "up.bin"));
    // The length is the file's byte count, here 5 + 100000 = 100005, counting the leading zero
    // byte.
    EXPECT_EQ(static_cast<long>(content.size()), body->contentLength());
    EXPECT_EQ("application/octet-stream", body->contentType());
    EXPECT_EQ("", body->getContentType());
    EXPECT_TRUE(body->isRepeatable());
    EXPECT_FALSE(body->isStreaming());
    // Two rounds show that encode and writeTo each read from the start of the file again, not from
    // where the last read stopped.
    for (int round = 0; round < 2; ++round) {
        std::ostringstream out;
        EXPECT_TRUE(body->encode(out));
        EXPECT_EQ(content, out.str());
        std::ostringstream written;
        body->writeTo(written);
        EXPECT_EQ(content, written.str());
    }
}

TEST(FileBody, UploadOfEmptyFileLeavesTheOutputUsable) {
    ScratchDir dir;
    zeltest::writeFile(dir / "empty", "");
    FileBody body(dir / "empty");
    EXPECT_EQ(0, body.contentLength());
    std::ostringstream out;
    // An empty file encodes as success and leaves the stream writable, as the text appended after
    // it shows.
    EXPECT_TRUE(body.encode(out));
    out << "after";
    EXPECT_EQ("after", out.str());
}

TEST(FileBody, UploadOfMissingFileThrows) {
    ScratchDir dir;
    try {
        FileBody body(dir / "nope");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Could not open file: " + (dir / "nope"), std::string(e.what()));
    }
}

TEST(FileBody, DownloadBodyHasNothingToSend) {
    ScratchDir dir;
    // A download body built with no headers has no readable source: encode fails, the length is
    // zero and writeTo throws.
    FileBody body(dir.path(), {});
    std::ostringstream out;
    EXPECT_FALSE(body.encode(out));
    EXPECT_EQ(0, body.contentLength());
    try {
        body.writeTo(out);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("File stream is not open", e.what());
    }
}
