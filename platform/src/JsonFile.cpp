/*
 * Implements the cursor-based JSON document over nlohmann ordered_json. path_ holds pointers to
 * the nodes entered below root_; find reads from the current node, slot picks or makes the place
 * to write, and each getter and setter goes through one of them. Before parsing, bracket nesting
 * is counted, so over-deep text is refused before the parser can recurse. A failed parse leaves
 * the old tree in place and puts the cursor back at the root.
 */
#include "tarvex/tools/JsonFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarvex {
namespace tools {

namespace {

using Json = JsonFile::Json;

// Deepest nesting of arrays and objects outside string literals.
bool nestingWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Brackets inside string literals are skipped, and a backslash escapes the next character, so
    // \" does not end the string; [{"a":"[["}] reaches depth 2.
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Fails at the first bracket past the limit: with 256, the 257th unclosed opener fails
            // whatever follows.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            // Closers only lower the count; whether they match their openers is left for the
            // parser to find.
            --depth;
        }
    }
    return true;
}

long long toLongLong(const Json& value, long long fallback) {
    // Unsigned values also count as integers in nlohmann, hence the exclusion.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<long long>();
    }
    if (value.is_number_unsigned()) {
        return static_cast<long long>(value.get<unsigned long long>());
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The bounds keep the cast within long long; the fraction is cut toward zero, so 2.9 gives
        // 2 and -2.9 gives -2.
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<long long>(d);
        }
    }
    return fallback;
}

}  // namespace

// Starts as an empty object so setters work at once; text that fails to parse leaves that empty
// object, since the result of unserialize is dropped here.
JsonFile::JsonFile(const std::string& text) : root_(Json::object()) {
    if (!text.empty()) {
        unserialize(text, false);
    }
}

bool JsonFile::unserialize(const std::string& text, bool /*flag*/) {
    // Cleared even on failure, so the cursor never points into a tree being replaced.
    path_.clear();
    if (!nestingWithin(text, MAX_DEPTH)) {
        return false;
    }
    // With false as the third argument, bad text yields a discarded value instead of an exception.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return false;
    }
    root_ = std::move(parsed);
    return true;
}

bool JsonFile::serialize(std::string& out, bool pretty) const {
    try {
        // Indent 2 when pretty, a single line otherwise; invalid UTF-8 is replaced rather than
        // thrown.
        out = root_.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// indexKey(3) gives "[3]".
std::string JsonFile::indexKey(long index) { return "[" + std::to_string(index) + "]"; }

bool JsonFile::parseIndexKey(const std::string& key, long& index) {
    if (key.size() < 3 || key.front() != '[' || key.back() != ']') {
        return false;
    }
    long value = 0;
    for (size_t i = 1; i + 1 < key.size(); ++i) {
        char c = key[i];
        // Stops before value*10+9 could overflow long; "[]", "[-1]" and "[ 1]" are all refused.
        if (c < '0' || c > '9' || value > (std::numeric_limits<long>::max() - 9) / 10) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    index = value;
    return true;
}

const Json& JsonFile::current() const { return path_.empty() ? root_ : *path_.back(); }

Json& JsonFile::node() { return path_.empty() ? root_ : *path_.back(); }

// In an object, an exact member name wins over an index key, so a member named "[0]" hides the
// first member.
const Json* JsonFile::find(const std::string& key) const {
    const Json& here = current();
    long index = 0;
    if (here.is_object()) {
        auto it = here.find(key);
        if (it != here.end()) {
            return &*it;
        }
        if (parseIndexKey(key, index) && index < static_cast<long>(here.size())) {
            auto member = here.begin();
            std::advance(member, index);
            return &*member;
        }
        return nullptr;
    }
    if (here.is_array() && parseIndexKey(key, index) && index < static_cast<long>(here.size())) {
        return &here[static_cast<size_t>(index)];
    }
    return nullptr;
}

// The place to write `key` into: a member of an object, or an element of an
// array (growing it when the index lies at or past its end).
Json* JsonFile::slot(const std::string& key) {
    Json& here = node();
    long index = 0;
    if (here.is_object()) {
        // Inserts a null member when the key is new; here index keys are member names, unlike in
        // find.
        return &here[key];
    }
    if (here.is_array() && parseIndexKey(key, index)) {
        // Growing by more than one element at a time is refused: a stray
        // index must not allocate without bound.
        if (index > static_cast<long>(here.size())) {
            return nullptr;
        }
        // Writing "[2]" into a 2-element array appends a null element, making it 3 long.
        if (index == static_cast<long>(here.size())) {
            here.push_back(nullptr);
        }
        return &here[static_cast<size_t>(index)];
    }
    // A null current node, such as a root parsed from "null", becomes an object before the write.
    if (here.is_null()) {
        here = Json::object();
        return &here[key];
    }
    // Scalars, and arrays given a non-index key, take no writes: setters do nothing and create*
    // return false.
    return nullptr;
}

bool JsonFile::exists(const std::string& key) const { return find(key) != nullptr; }

bool JsonFile::enterChild(const std::string& key, bool /*flag*/) {
    const Json* child = find(key);
    if (child == nullptr || !child->is_structured()) {
        return false;
    }
    // Only objects and arrays are ever entered.
    path_.push_back(const_cast<Json*>(child));
    return true;
}

bool JsonFile::enterChildId(long index) {
    if (index < 0) return false;
    return enterChild(indexKey(index), true);
}

// At the root this does nothing, so extra exits cannot pop past it.
void JsonFile::exitChild() {
    if (!path_.empty()) {
        path_.pop_back();
    }
}

long JsonFile::getChildrenCount() const {
    const Json& here = current();
    return here.is_structured() ? static_cast<long>(here.size()) : 0;
}

// getName("[1]") on {"a":1,"b":2} gives "b"; arrays and out-of-range keys give "".
std::string JsonFile::getName(const std::string& key) const {
    const Json& here = current();
    long index = 0;
    if (!here.is_object() || !parseIndexKey(key, index) || index >= static_cast<long>(here.size())) {
        return "";
    }
    auto member = here.items().begin();
    std::advance(member, index);
    return member.key();
}

// Numbers, booleans and structures come back as compact JSON text, so 12 gives "12".
std::string JsonFile::getString(const std::string& key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) {
        return "";
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

void JsonFile::setString(const std::string& key, const std::string& value) {
    if (Json* target = slot(key)) {
        *target = value;
    }
}

int JsonFile::getInt(const std::string& key) const {
    const Json* value = find(key);
    // Non-numbers also give 0, through the fallback; 4294967297 reads as 1.
    if (value == nullptr) return 0;
    // Wraps like a 32-bit store of the 64-bit value.
    return static_cast<int>(static_cast<unsigned int>(toLongLong(*value, 0)));
}

void JsonFile::setInt(const std::string& key, long value) {
    if (Json* target = slot(key)) {
        *target = static_cast<int>(value);
    }
}

// The default covers both missing keys and values that are not numbers.
long long JsonFile::getLongLong(const std::string& key, long long defaultValue) const {
    const Json* value = find(key);
    return value == nullptr ? defaultValue : toLongLong(*value, defaultValue);
}

void JsonFile::setLongLong(const std::string& key, long long value) {
    if (Json* target = slot(key)) {
        *target = value;
    }
}

// An existing object is entered as it is, so members the library does not
// know survive a rewrite; anything else at that key is replaced.
bool JsonFile::createObject(const std::string& key) {
    Json* target = slot(key);
    if (target == nullptr) return false;
    // An existing object is kept, not cleared.
    if (!target->is_object()) {
        *target = Json::object();
    }
    path_.push_back(target);
    return true;
}

// Unlike createObject, an existing array is emptied, so a rewritten list keeps no stale elements;
// pair with exitChild.
bool JsonFile::createArray(const std::string& key) {
    Json* target = slot(key);
    if (target == nullptr) return false;
    *target = Json::array();
    path_.push_back(target);
    return true;
}

}  // namespace tools
}  // namespace tarvex
