#ifndef TARVEX_ZELCONNECTOR_MODELS_JSONFIELDS_H
#define TARVEX_ZELCONNECTOR_MODELS_JSONFIELDS_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/models/TokenType.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The member mapping shared by the JSON-mapped records: a field is read only
// when its key exists (and then its flag is set), and written only when its
// flag is set.
namespace fields {

inline void readString(tools::JsonFile& json, const char* key, std::string& value, bool& isSet) {
    if (json.exists(key)) {
        value = json.getString(key);
        isSet = true;
    }
}

inline void writeString(tools::JsonFile& json, const char* key, const std::string& value, bool isSet) {
    if (isSet) json.setString(key, value);
}

inline void readInt(tools::JsonFile& json, const char* key, int& value, bool& isSet) {
    if (json.exists(key)) {
        value = json.getInt(key);
        isSet = true;
    }
}

inline void writeInt(tools::JsonFile& json, const char* key, int value, bool isSet) {
    if (isSet) json.setInt(key, value);
}

inline void readLongLong(tools::JsonFile& json, const char* key, long long& value, bool& isSet) {
    if (json.exists(key)) {
        value = json.getLongLong(key, 0);
        isSet = true;
    }
}

inline void writeLongLong(tools::JsonFile& json, const char* key, long long value, bool isSet) {
    if (isSet) json.setLongLong(key, value);
}

// Only the key matters: there is one token type.
inline void readTokenType(tools::JsonFile& json, const char* key, TokenType& value, bool& isSet) {
    if (json.exists(key)) {
        value = Bearer;
        isSet = true;
    }
}

inline void writeTokenType(tools::JsonFile& json, const char* key, TokenType /*value*/, bool isSet) {
    if (isSet) json.setString(key, "Bearer");
}

// A nested record: its flag is set only when the member could be entered.
template <class Record>
void readObject(tools::JsonFile& json, const char* key, Record& value, bool& isSet) {
    if (json.exists(key) && json.enterChild(key, true)) {
        value.initFromJson(json);
        isSet = true;
        json.exitChild();
    }
}

template <class Record>
void writeObject(tools::JsonFile& json, const char* key, const Record& value, bool isSet) {
    if (isSet && json.createObject(key)) {
        value.toJson(json);
        json.exitChild();
    }
}

}  // namespace fields
}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
