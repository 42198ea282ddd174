#ifndef ZEL_TEST_SUPPORT_RECORDCASES_H
#define ZEL_TEST_SUPPORT_RECORDCASES_H

// Table-driven tests of the JSON-mapped records: each case reads a document
// into a default record, checks the fields read, and compares the JSON the
// record writes back with the expected text (member order included).

#include "tarvex/tools/JsonFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeltest {

template <class T>
struct RecordCase {
    std::string name;
    std::string document;
    std::function<void(const T&)> expect;
    std::string writtenBack;
};

template <class T, class = void>
struct HasFromJson : std::false_type {};
template <class T>
struct HasFromJson<T, std::void_t<decltype(T::fromJson(std::declval<tarvex::tools::JsonFile&>()))>> : std::true_type {};

// Runs every case through initFromJson and, where the record has one, its
// static fromJson as well; both must read the same fields.
template <class T>
void checkRecordCases(const std::vector<RecordCase<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarvex::tools::JsonFile document("");
        ASSERT_TRUE(document.unserialize(c.document, false)) << c.document;
        T record;
        record.initFromJson(document);
        c.expect(record);
        EXPECT_EQ(c.writtenBack, record.toStdString());
        if constexpr (HasFromJson<T>::value) {
            tarvex::tools::JsonFile again("");
            ASSERT_TRUE(again.unserialize(c.document, false));
            std::unique_ptr<T> built(T::fromJson(again));
            ASSERT_NE(nullptr, built);
            c.expect(*built);
            EXPECT_EQ(c.writtenBack, built->toStdString());
        }
    }
}

}  // namespace zeltest

#endif
