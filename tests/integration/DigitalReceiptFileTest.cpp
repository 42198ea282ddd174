// Receipt files: what uploadReceipts accepts as a file to send, and the
// facade's operations that no exported function reaches: the file download
// into the application directory and the receipt search.
#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/DigitalReceipt.h"
#include "tarvex/zelconnector/P720Context.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

using tarvex::zelconnector::DigitalReceipt;
using tarvex::zelconnector::P720Context;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;

namespace {

const std::string MERCHANT = "5b2e8f14-3a6c-4d9e-8f21-7c0b5a3d9e46";

class ReceiptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
        base_ = P720Context::getInstance(appDir_)->getApiBase("/digital-receipt");
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    std::string uploadedReceipt(const std::string& bytes) {
        zeltest::writeFile(files_ / "m.pdf", bytes);
        DigitalReceipt receipt(base_);
        return receipt.uploadReceipts(MERCHANT, R"({"types":["MERCHANT"]})", files_ / "m.pdf", "");
    }

    // uploadReceipts in a child process that may take 10 s at most; the code
    // it answered with (REFUSED_* for the two refusals of a file), or -1.
    int uploadInChild(bool consumer, const std::string& file) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10);
            zeltest::CallbackAnswer answer;
            const char* merchantFile = consumer ? nullptr : file.c_str();
            const char* consumerFile = consumer ? file.c_str() : nullptr;
            const char* message = consumer ? R"({"types":["CONSUMER"]})" : R"({"types":["MERCHANT"]})";
            uploadReceipts(MERCHANT.c_str(), message, merchantFile, consumerFile, &answer, appDir_.c_str(),
                           zeltest::CallbackAnswer::record);
            if (answer.code == EC_NO_ERROR) ::_exit(0);
            if (answer.message == "UNABLE_TO_GET_MERCHANT_FILE") ::_exit(REFUSED_MERCHANT);
            if (answer.message == "UNABLE_TO_GET_CONSUMER_FILE") ::_exit(REFUSED_CONSUMER);
            std::fprintf(stderr, "%s\n", answer.message.c_str());
            ::_exit(3);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    static constexpr int REFUSED_MERCHANT = 16;
    static constexpr int REFUSED_CONSUMER = 17;

    zeltest::ScratchDir files_;
    std::string appDir_;
    std::string base_;
};

// A download lands in the file the library chooses, created for it owner-only,
// whatever name the service offers: never one of the library's own files, and
// never through a link left in the file's place.
TEST_F(ReceiptFiles, DownloadIsStoredUnderTheLibrarysOwnName) {
    const std::string id = uploadedReceipt("%PDF-1.4 copy");
    const std::string parameters = zeltest::readFile(appDir_ + "/P720Parameters.json");
    const std::string target = files_ / "target";
    const struct {
        const char* name;
        const char* disposition;  // null: the service's own answer
        bool linkInPlace;         // a dangling link where the download goes
    } cases[] = {
        {"service's name", nullptr, false},
        {"the parameters file", "attachment; filename=\"P720Parameters.json\"", false},
        {"the token file", "attachment; filename=\"../app/ZEL_TMP/p720_services.json\"", false},
        {"a link in place", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.disposition != nullptr) {
            sim().script({{"host", "api"},
                          {"method", "GET"},
                          {"path", "/digital-receipt/v1/receipts/" + id + "/download"},
                          {"status", 200},
                          {"contentType", "application/octet-stream"},
                          {"headers", {{"Content-Disposition", c.disposition}}},
                          {"body", "server bytes"}});
        }
        std::filesystem::remove(appDir_ + "/octet_stream");
        if (c.linkInPlace) {
            ASSERT_EQ(0, ::symlink(target.c_str(), (appDir_ + "/octet_stream").c_str()));
        }
        DigitalReceipt receipt(base_);
        const std::string path = receipt.getReceiptFileById(MERCHANT, "MERCHANT", id);
        EXPECT_EQ(path, appDir_ + "/octet_stream");
        EXPECT_EQ(zeltest::readFile(path), c.disposition != nullptr ? "server bytes" : "%PDF-1.4 copy");
        EXPECT_EQ(0600, zeltest::fileMode(path));
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(parameters, zeltest::readFile(appDir_ + "/P720Parameters.json"));
    }
    const nlohmann::json request = sim().requests("api").back();
    EXPECT_EQ(request["path"], "/digital-receipt/v1/receipts/" + id + "/download");
    EXPECT_EQ(request["query"], "receiptType=MERCHANT");
}

// What uploadReceipts takes as a receipt file: a regular file (also through
// the caller's own link) of at most 32 MiB. Anything else is refused at once,
// before any exchange: a FIFO would block the call and /dev/zero never ends.
TEST_F(ReceiptFiles, OnlyRegularFilesOfBoundedSizeAreSent) {
    const std::string regular = files_ / "m.pdf";
    zeltest::writeFile(regular, "%PDF-1.4 receipt");
    const std::string link = files_ / "link.pdf";
    ASSERT_EQ(0, ::symlink(regular.c_str(), link.c_str()));
    const std::string fifo = files_ / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string huge = files_ / "huge.pdf";
    zeltest::writeFile(huge, "");
    std::filesystem::resize_file(huge, 32 * 1024 * 1024 + 1);

    const struct {
        const char* name;
        std::string file;
        bool sent;
    } cases[] = {
        {"regular file", regular, true},   {"link to a regular file", link, true}, {"FIFO", fifo, false},
        {"/dev/zero", "/dev/zero", false}, {"folder", files_.path(), false},       {"32 MiB and one byte", huge, false},
    };
    for (const bool consumer : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (consumer ? " as consumer file" : " as merchant file"));
            sim().clearRequests();
            const auto start = std::chrono::steady_clock::now();
            const int code = uploadInChild(consumer, c.file);
            const auto took = std::chrono::steady_clock::now() - start;
            if (c.sent) {
                EXPECT_EQ(EC_NO_ERROR, code);
                const nlohmann::json sent = sim().requests("api").back();
                EXPECT_EQ(std::to_string(std::filesystem::file_size(c.file)),
                          sent["headers"].value("Content-Length", ""))
                    << sent["headers"];
                EXPECT_FALSE(sent["headers"].contains("Transfer-Encoding")) << sent["headers"];
            } else {
                EXPECT_EQ(consumer ? REFUSED_CONSUMER : REFUSED_MERCHANT, code);
                EXPECT_LT(took, std::chrono::seconds(2));
                EXPECT_TRUE(sim().requests("api").empty());
            }
        }
    }
}

TEST_F(ReceiptFiles, SearchAsksForTheFirstHundred) {
    uploadedReceipt("x");
    DigitalReceipt receipt(base_);
    const nlohmann::json found = nlohmann::json::parse(receipt.searchReceipts(MERCHANT, "{}"));
    EXPECT_EQ(found["data"].size(), 1u);
    EXPECT_EQ(sim().requests("api").back()["query"], "offset=0&limit=100");
}

}  // namespace
