/*
 * Tests filter objects against documents and lists their scalar fields. matches walks the filter's
 * members and finds each value either under a literal key or by a dotted path through at.
 * valueMatches then compares the value with the filter member, recursing into matches for nested
 * filters. scalarEquals compares numbers as doubles, so 1 and 1.0 agree.
 */
#include "JsonQuery.h"

namespace zelsim {
namespace {

using Json = nlohmann::ordered_json;

bool scalarEquals(const Json& a, const Json& b) {
    // Numbers of any kind compare as doubles, so 2 equals 2.0. Everything else, text included,
    // uses exact JSON equality.
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a == b;
}

bool valueMatches(const Json& value, const Json& wanted) {
    if (wanted.is_object()) return value.is_object() && JsonQuery::matches(value, wanted);
    // An array filter means any of its elements. It matches when some wanted element equals the
    // value, or equals one element of an array value. An empty array matches nothing.
    if (wanted.is_array()) {
        for (const auto& w : wanted) {
            if (value.is_array()) {
                for (const auto& v : value) {
                    if (scalarEquals(v, w)) return true;
                }
            } else if (scalarEquals(value, w)) {
                return true;
            }
        }
        return false;
    }
    // A scalar filter matches an array value when any element equals it. For example, tags
    // ["a","b"] match "b".
    if (value.is_array()) {
        for (const auto& v : value) {
            if (scalarEquals(v, wanted)) return true;
        }
        return false;
    }
    return scalarEquals(value, wanted);
}

}  // namespace

const Json* JsonQuery::at(const Json& doc, const std::string& path) {
    const Json* current = &doc;
    std::size_t pos = 0;
    // The <= lets the segment after the last dot be read. For "a.b", the loop reads "a", then "b",
    // after which pos is size+1 and the loop stops. An empty path looks up the empty key.
    while (pos <= path.size()) {
        std::size_t dot = path.find('.', pos);
        if (dot == std::string::npos) dot = path.size();
        const std::string key = path.substr(pos, dot - pos);
        // Returns null as soon as a step reaches something that is not an object or lacks the key.
        // Arrays are never indexed.
        if (!current->is_object() || !current->contains(key)) return nullptr;
        current = &(*current)[key];
        pos = dot + 1;
    }
    return current;
}

bool JsonQuery::matches(const Json& doc, const Json& filter) {
    // A filter that is not an object matches nothing, while an empty object matches every
    // document.
    if (!filter.is_object()) return false;
    for (auto it = filter.begin(); it != filter.end(); ++it) {
        // A literal key containing dots wins over the dotted path. For example, {"a.b":1} is found
        // before a nested a.b.
        const Json* value = doc.is_object() && doc.contains(it.key()) ? &doc[it.key()] : at(doc, it.key());
        if (!value || !valueMatches(*value, it.value())) return false;
    }
    return true;
}

// Nested objects add their keys after a dot, and arrays and nulls are skipped. emplace leaves an
// entry already in out for the same path untouched.
void JsonQuery::scalarPaths(const Json& doc, std::map<std::string, std::string>& out, const std::string& prefix) {
    if (!doc.is_object()) return;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        const Json& v = it.value();
        if (v.is_object()) {
            scalarPaths(v, out, path);
        } else if (v.is_string()) {
            out.emplace(path, "string");
        } else if (v.is_number()) {
            out.emplace(path, "number");
        } else if (v.is_boolean()) {
            out.emplace(path, "boolean");
        }
    }
}

}  // namespace zelsim
