// Filtering and field listing over stored JSON documents, used by the search operations.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace zelsim {

class JsonQuery {
public:
    // A document matches a filter object when every member of the filter matches:
    // an object member matches the nested object recursively, an array member matches
    // when the document's value equals any of its elements (or, for an array value,
    // shares one), a scalar member matches an equal value (texts compared exactly,
    // numbers by value). A member name with dots ("merchant.id") reaches into objects.
    static bool matches(const nlohmann::ordered_json& doc, const nlohmann::ordered_json& filter);

    // Dotted paths of every scalar (text, number, boolean) in the document, with a type name.
    static void scalarPaths(const nlohmann::ordered_json& doc, std::map<std::string, std::string>& out,
                            const std::string& prefix = "");

    // The value at a dotted path, or null when there is none.
    static const nlohmann::ordered_json* at(const nlohmann::ordered_json& doc, const std::string& path);
};

}  // namespace zelsim
