/*
 * Tests for ReceiptResourceRead, a receipt model read from and written to JSON. They cover which
 * fields are filled, how the types array is logged, and how parsing adds to what the object
 * already holds. For each case, checkRecordCases takes a name, the input text, a check on the
 * parsed object and the JSON expected when the object is written back.
 */
#include "tarvex/zelconnector/models/ReceiptResourceRead.h"

#include "LogCapture.h"
#include "RecordCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvex::zelconnector::models::ReceiptResourceRead;
using Types = std::vector<std::string>;

// When written back, id comes before types and the input's status does not appear. An empty or
// non-array types field writes no types key at all.
TEST(ReceiptResourceRead, MapsTheReceiptDescription) {
    zeltest::checkRecordCases<ReceiptResourceRead>({
        {"identifier and two types", R"({"types":["MERCHANT","CONSUMER"],"id":"r-1","status":"NEW"})",
         [](const ReceiptResourceRead& r) {
             EXPECT_TRUE(r.idIsSet);
             EXPECT_EQ("r-1", r.id);
             EXPECT_EQ((Types{"MERCHANT", "CONSUMER"}), r.types);
         },
         R"({"id":"r-1","types":["MERCHANT","CONSUMER"]})"},
        {"no types", R"({"id":"r-1"})", [](const ReceiptResourceRead& r) { EXPECT_TRUE(r.types.empty()); },
         R"({"id":"r-1"})"},
        {"empty types", R"({"id":"r-1","types":[]})",
         [](const ReceiptResourceRead& r) { EXPECT_TRUE(r.types.empty()); }, R"({"id":"r-1"})"},
        {"no identifier", R"({"types":["OTHER"]})",
         [](const ReceiptResourceRead& r) {
             // Without an id in the input, idIsSet stays false and id stays empty.
             EXPECT_FALSE(r.idIsSet);
             EXPECT_EQ("", r.id);
         },
         R"({"types":["OTHER"]})"},
        {"types that is not a container", R"({"types":"MERCHANT"})",
         [](const ReceiptResourceRead& r) { EXPECT_TRUE(r.types.empty()); }, "{}"},
    });
}

// Each array element is logged at level 4 under a key that carries its index in brackets.
TEST(ReceiptResourceRead, LogsEachTypeWithItsIndexKey) {
    zeltest::LogCapture log(4);
    ReceiptResourceRead receipt;
    receipt.initFromStdString(R"({"id":"r-1","types":["MERCHANT","CONSUMER"]})");
    EXPECT_TRUE(log.contains(4, "ReceiptResourceRead::types:[0]=MERCHANT"));
    EXPECT_TRUE(log.contains(4, "ReceiptResourceRead::types:[1]=CONSUMER"));
}

// Parsing does not clear types first. CONSUMER, set beforehand, stays first and the two parsed
// types are appended after it.
TEST(ReceiptResourceRead, ReadingAppendsAndWritingKeepsVectorOrder) {
    ReceiptResourceRead receipt;
    receipt.types = {"CONSUMER"};
    receipt.initFromStdString(R"({"types":["MERCHANT","OTHER"]})");
    EXPECT_EQ((Types{"CONSUMER", "MERCHANT", "OTHER"}), receipt.types);
    EXPECT_EQ(R"({"types":["CONSUMER","MERCHANT","OTHER"]})", receipt.toStdString());
}
