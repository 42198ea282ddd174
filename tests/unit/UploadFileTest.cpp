// What the transport accepts as a file to send: a regular file (also through a
// link) of at most 32 MiB, checked on the descriptor it is sent from.
#include "ScratchDir.h"
#include "tarvex/zelconnector/http/curl/UploadFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

using tarvex::zelconnector::http::UploadFile;

TEST(UploadFile, OnlyRegularFilesUpTo32MiBOpenAndAtOnce) {
    zeltest::ScratchDir dir;
    zeltest::writeFile(dir / "receipt.pdf", "%PDF-1.4");
    // Makes a link to the regular file and a link whose target does not exist.
    ASSERT_EQ(0, ::symlink((dir / "receipt.pdf").c_str(), (dir / "link").c_str()));
    ASSERT_EQ(0, ::symlink((dir / "missing").c_str(), (dir / "dangling").c_str()));
    // A FIFO with no writer makes a plain open block; the one-second bound below checks that
    // refusing it never waits.
    ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));
    for (const char* name : {"largest", "huge"}) zeltest::writeFile(dir / name, "");
    // resize_file makes files of exactly MAX_BYTES and one byte more without writing their data.
    std::filesystem::resize_file(dir / "largest", UploadFile::MAX_BYTES);
    std::filesystem::resize_file(dir / "huge", UploadFile::MAX_BYTES + 1);
    const struct {
        std::string path;
        curl_off_t size;  // -1: refused
    } cases[] = {
        {dir / "receipt.pdf", 8}, {dir / "link", 8},     {dir / "largest", UploadFile::MAX_BYTES},
        {dir / "huge", -1},       {dir / "fifo", -1},    {"/dev/zero", -1},
        {dir.path(), -1},         {dir / "missing", -1}, {dir / "dangling", -1},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto file = UploadFile::open(c.path);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
        // open and acceptable must agree on every path: a readable regular file within the limit,
        // reached directly or through a link, passes; a FIFO, a device, a directory and a missing
        // target do not.
        EXPECT_EQ(c.size >= 0, file != nullptr) << c.path;
        EXPECT_EQ(c.size >= 0, UploadFile::acceptable(c.path)) << c.path;
        if (file) {
            // The size is taken from the open descriptor; "%PDF-1.4" is 8 bytes.
            EXPECT_EQ(c.size, file->size()) << c.path;
        }
    }
}
