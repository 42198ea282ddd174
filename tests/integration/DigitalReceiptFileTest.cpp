// The receipt facade's operations that no exported function reaches: the file
// download into the application directory and the receipt search.
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/DigitalReceipt.h"
#include "tarvex/zelconnector/P720Context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

    zeltest::ScratchDir files_;
    std::string appDir_;
    std::string base_;
};

TEST_F(ReceiptFiles, DownloadIsStoredUnderTheNameTheServiceGives) {
    const std::string id = uploadedReceipt("%PDF-1.4 copy");
    DigitalReceipt receipt(base_);
    const std::string path = receipt.getReceiptFileById(MERCHANT, "MERCHANT", id);
    EXPECT_EQ(path, appDir_ + "/receipt-MERCHANT-" + id + ".pdf");
    EXPECT_EQ(zeltest::readFile(path), "%PDF-1.4 copy");
    const nlohmann::json request = sim().requests("api").back();
    EXPECT_EQ(request["path"], "/digital-receipt/v1/receipts/" + id + "/download");
    EXPECT_EQ(request["query"], "receiptType=MERCHANT");
}

// A download named like the transfer file itself must not be emptied by
// preparing its own target.
TEST_F(ReceiptFiles, ADownloadNamedLikeTheTransferFileKeepsItsBytes) {
    const std::string id = uploadedReceipt("bytes");
    sim().script({{"host", "api"},
                  {"method", "GET"},
                  {"path", "/digital-receipt/v1/receipts/" + id + "/download"},
                  {"status", 200},
                  {"contentType", "application/octet-stream"},
                  {"headers", {{"Content-Disposition", "attachment; filename=\"octet_stream\""}}},
                  {"body", "kept bytes"}});
    DigitalReceipt receipt(base_);
    const std::string path = receipt.getReceiptFileById(MERCHANT, "MERCHANT", id);
    EXPECT_EQ(path, appDir_ + "/octet_stream");
    EXPECT_EQ(zeltest::readFile(path), "kept bytes");
}

TEST_F(ReceiptFiles, SearchAsksForTheFirstHundred) {
    uploadedReceipt("x");
    DigitalReceipt receipt(base_);
    const nlohmann::json found = nlohmann::json::parse(receipt.searchReceipts(MERCHANT, "{}"));
    EXPECT_EQ(found["data"].size(), 1u);
    EXPECT_EQ(sim().requests("api").back()["query"], "offset=0&limit=100");
}

}  // namespace
