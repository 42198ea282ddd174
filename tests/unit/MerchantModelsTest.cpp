/*
 * Tests the merchant and paging models against JSON. Each model reads its members by name in any
 * order, leaves a member unset when it has the wrong type, and writes its set members in one fixed
 * order. The list models are checked for how their data arrays are read, skipped and appended. The
 * merchant write model is checked for writing into a document that already holds the caller's own
 * members.
 */
#include "tarvex/zelconnector/models/MerchantResource.h"
#include "tarvex/zelconnector/models/MerchantResourceListResponse.h"
#include "tarvex/zelconnector/models/MerchantResourceLocation.h"
#include "tarvex/zelconnector/models/MerchantResourceRead.h"
#include "tarvex/zelconnector/models/MerchantResourceWrite.h"
#include "tarvex/zelconnector/models/PaginatedListResponse.h"
#include "tarvex/zelconnector/models/Pagination.h"
#include "tarvex/zelconnector/models/StoreResourceLocation.h"
#include "tarvex/zelconnector/models/StoreResourceWrite.h"

#include "RecordCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvex::zelconnector::models;
using tarvex::tools::JsonFile;

namespace {

// Turns merchants into their ids so one comparison checks both order and count, with "<unset>"
// standing for a merchant read without an id.
std::vector<std::string> ids(const std::vector<MerchantResourceRead>& merchants) {
    std::vector<std::string> out;
    for (const auto& m : merchants) out.push_back(m.idIsSet ? m.id : "<unset>");
    return out;
}

}  // namespace

TEST(MerchantResourceListResponse, MapsADirectoryPage) {
    // Each case gives a name, the JSON that is read, checks on the parsed record, and the JSON
    // expected when that record is written again.
    zeltest::checkRecordCases<MerchantResourceListResponse>({
        {"full page",
         R"({"pagination":{"itemsPerPage":2,"startIndex":0,"totalResults":3},"data":[{"id":"m1","name":"One"},{"id":"m2"}]})",
         [](const MerchantResourceListResponse& r) {
             EXPECT_TRUE(r.paginationIsSet);
             EXPECT_EQ(3, r.pagination.totalResults);
             EXPECT_EQ((std::vector<std::string>{"m1", "m2"}), ids(r.data));
             EXPECT_EQ("One", r.data[0].name);
             // The second merchant was read without a name, so its flag stays clear and only its
             // id is written back.
             EXPECT_FALSE(r.data[1].nameIsSet);
         },
         R"({"pagination":{"itemsPerPage":2,"startIndex":0,"totalResults":3},"data":[{"id":"m1","name":"One"},{"id":"m2"}]})"},
        {"empty data, no pagination", R"({"data":[]})",
         [](const MerchantResourceListResponse& r) {
             EXPECT_FALSE(r.paginationIsSet);
             EXPECT_TRUE(r.data.empty());
         },
         R"({"data":[]})"},
        {"nothing at all still writes the array", "{}",
         [](const MerchantResourceListResponse& r) { EXPECT_TRUE(r.data.empty()); }, R"({"data":[]})"},
        {"elements that are not objects are skipped", R"({"data":["x",{"id":"m1"},3,{"name":"n"}]})",
         [](const MerchantResourceListResponse& r) {
             // Strings and numbers in the array are skipped without failing. An object with no id
             // is still kept, so two of the four elements remain.
             EXPECT_EQ((std::vector<std::string>{"m1", "<unset>"}), ids(r.data));
         },
         R"({"data":[{"id":"m1"},{"name":"n"}]})"},
        {"pagination and data of the wrong type", R"({"pagination":5,"data":{"id":"x"}})",
         [](const MerchantResourceListResponse& r) {
             // A number where the paging object belongs and an object where the array belongs are
             // both ignored, and the array is still written, empty.
             EXPECT_FALSE(r.paginationIsSet);
             EXPECT_TRUE(r.data.empty());
         },
         R"({"data":[]})"},
    });
}

TEST(MerchantResourceListResponse, WritesMerchantsInVectorOrderAndReadingAppends) {
    MerchantResourceListResponse page(
        Pagination(10, 0, 3),
        {MerchantResourceRead("c", "C"), MerchantResourceRead("a", "A"), MerchantResourceRead("b", "B")});
    const std::string written = R"({"pagination":{"itemsPerPage":10,"startIndex":0,"totalResults":3},)"
                                R"("data":[{"id":"c","name":"C"},{"id":"a","name":"A"},{"id":"b","name":"B"}]})";
    // The data array is written in vector order, not sorted by id, and the paging members in their
    // fixed order.
    EXPECT_EQ(written, page.toStdString());

    // Reading into a record that already holds data appends to its array instead of replacing it:
    // three merchants plus one gives four.
    page.initFromStdString(R"({"data":[{"id":"d"}]})");
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b", "d"}), ids(page.data));
}

// Members are read in any order and the unknown "extra" is dropped. Writing always puts id before
// name.
TEST(MerchantResourceRead, MapsADirectoryEntry) {
    zeltest::checkRecordCases<MerchantResourceRead>({
        {"only id", R"({"id":"m1"})",
         [](const MerchantResourceRead& m) {
             EXPECT_TRUE(m.idIsSet);
             EXPECT_FALSE(m.nameIsSet);
         },
         R"({"id":"m1"})"},
        {"name first", R"({"name":"Shop","id":"m1","extra":true})",
         [](const MerchantResourceRead& m) { EXPECT_EQ("Shop", m.name); }, R"({"id":"m1","name":"Shop"})"},
    });
    // The two-argument constructor sets both members so that both are written.
    EXPECT_EQ(R"({"id":"i","name":"n"})", MerchantResourceRead("i", "n").toStdString());
}

TEST(MerchantResource, MapsIdAndName) {
    zeltest::checkRecordCases<MerchantResource>({
        {"name first", R"({"name":"Shop","id":"m1"})",
         [](const MerchantResource& m) { EXPECT_TRUE(m.idIsSet && m.nameIsSet); }, R"({"id":"m1","name":"Shop"})"},
    });
    EXPECT_EQ(R"({"id":"i","name":"n"})", MerchantResource("i", "n").toStdString());
}

TEST(Pagination, MapsThePagingBlock) {
    // Pagination writes itemsPerPage, startIndex and totalResults in that order, whatever order it
    // read them in, and leaves out members it never read.
    zeltest::checkRecordCases<Pagination>({
        {"reversed", R"({"totalResults":42,"startIndex":20,"itemsPerPage":10})",
         [](const Pagination& p) {
             EXPECT_EQ(10, p.itemsPerPage);
             EXPECT_EQ(20, p.startIndex);
             EXPECT_EQ(42, p.totalResults);
         },
         R"({"itemsPerPage":10,"startIndex":20,"totalResults":42})"},
        {"partial", R"({"startIndex":0})",
         [](const Pagination& p) { EXPECT_FALSE(p.itemsPerPageIsSet || p.totalResultsIsSet); }, R"({"startIndex":0})"},
    });
    EXPECT_EQ(R"({"itemsPerPage":1,"startIndex":2,"totalResults":3})", Pagination(1, 2, 3).toStdString());
}

TEST(PaginatedListResponse, AlwaysWritesThePaginationObject) {
    // This response reads only the paging block and ignores "data". It writes the paging object
    // even when nothing set it, as "{}".
    zeltest::checkRecordCases<PaginatedListResponse>({
        {"with pagination", R"({"pagination":{"totalResults":4},"data":[1]})",
         [](const PaginatedListResponse& r) {
             EXPECT_TRUE(r.paginationIsSet);
             EXPECT_EQ(4, r.pagination.totalResults);
         },
         R"({"pagination":{"totalResults":4}})"},
        {"without", "{}", [](const PaginatedListResponse& r) { EXPECT_FALSE(r.paginationIsSet); },
         R"({"pagination":{}})"},
    });
    EXPECT_TRUE(PaginatedListResponse(Pagination(1, 2, 3)).paginationIsSet);
}

TEST(MerchantResourceWrite, MapsTheTransactionMerchant) {
    const std::string location =
        R"({"address":"1 Main St","city":"Lyon","country":"FR","state":"ARA","zipCode":"69001"})";
    // Both location models write address, city, country, state and zipCode in that order, whatever
    // order the input used.
    zeltest::checkRecordCases<MerchantResourceLocation>({
        {"reversed", R"({"zipCode":"69001","state":"ARA","country":"FR","city":"Lyon","address":"1 Main St"})",
         [](const MerchantResourceLocation& l) {
             EXPECT_EQ("1 Main St", l.address);
             EXPECT_EQ("69001", l.zipCode);
         },
         location},
    });
    zeltest::checkRecordCases<StoreResourceLocation>({
        {"reversed", R"({"zipCode":"69001","state":"ARA","country":"FR","city":"Lyon","address":"1 Main St"})",
         [](const StoreResourceLocation& l) { EXPECT_TRUE(l.cityIsSet && l.stateIsSet && l.countryIsSet); }, location},
    });
    // A store writes id, location, name and reference in that order. A location that is not an
    // object leaves its flag clear, and nothing is written for it.
    zeltest::checkRecordCases<StoreResourceWrite>({
        {"reversed", R"({"reference":"R1","name":"Store","location":{"city":"Lyon"},"id":"s1"})",
         [](const StoreResourceWrite& s) {
             EXPECT_TRUE(s.idIsSet && s.locationIsSet && s.nameIsSet && s.referenceIsSet);
             EXPECT_EQ("Lyon", s.location.city);
         },
         R"({"id":"s1","location":{"city":"Lyon"},"name":"Store","reference":"R1"})"},
        {"location that is not an object", R"({"location":"Lyon"})",
         [](const StoreResourceWrite& s) { EXPECT_FALSE(s.locationIsSet); }, "{}"},
    });
    // A merchant writes id, store, location, merchantCategoryCode, name and organizationId in that
    // order, with each nested record written in its own order inside.
    zeltest::checkRecordCases<MerchantResourceWrite>({
        {"reversed, nested",
         R"({"organizationId":"o","name":"Shop","merchantCategoryCode":"5411","location":{"city":"Lyon"},)"
         R"("store":{"id":"s1"},"id":"m1"})",
         [](const MerchantResourceWrite& m) {
             EXPECT_TRUE(m.idIsSet && m.storeIsSet && m.locationIsSet && m.merchantCategoryCodeIsSet && m.nameIsSet &&
                         m.organizationIdIsSet);
             EXPECT_EQ("s1", m.store.id);
             EXPECT_EQ("Lyon", m.location.city);
         },
         R"({"id":"m1","store":{"id":"s1"},"location":{"city":"Lyon"},"merchantCategoryCode":"5411","name":"Shop",)"
         R"("organizationId":"o"})"},
    });
}

TEST(MerchantResourceWrite, CompletesTheCallersMerchantInPlace) {
    MerchantResourceWrite fresh;
    fresh.id = "m1";
    fresh.store.id = "s1";
    // Members whose flags stay clear, such as name and location, are left out of the written text.
    fresh.idIsSet = fresh.store.idIsSet = fresh.storeIsSet = true;
    EXPECT_EQ(R"({"id":"m1","store":{"id":"s1"}})", fresh.toStdString());

    // Read the caller's "merchant", set the identifiers, write it back into
    // the same document: the caller's own members stay.
    JsonFile document("");
    ASSERT_TRUE(document.unserialize(R"({"merchant":{"name":"Shop","store":{"reference":"R1"}},"amount":5})", false));
    // The cursor stays inside "merchant" while the record is read and written back, so toJson
    // writes into that same object.
    ASSERT_TRUE(document.enterChild("merchant", true));
    MerchantResourceWrite merchant;
    merchant.initFromJson(document);
    merchant.id = "m1";
    merchant.store.id = "s1";
    merchant.idIsSet = merchant.store.idIsSet = merchant.storeIsSet = true;
    // Writing into the existing object updates members in place and appends new ones at its end.
    // So "id" goes after "store", the store's "id" after its "reference", and "name" and "amount"
    // stay as they were.
    merchant.toJson(document);
    document.exitChild();
    std::string text;
    ASSERT_TRUE(document.serialize(text, false));
    EXPECT_EQ(R"({"merchant":{"name":"Shop","store":{"reference":"R1","id":"s1"},"id":"m1"},"amount":5})", text);
}
