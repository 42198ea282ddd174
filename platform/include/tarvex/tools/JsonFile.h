#ifndef TARVEX_TOOLS_JSONFILE_H
#define TARVEX_TOOLS_JSONFILE_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvex {
namespace tools {

// A JSON document with a cursor. Keys name members of the current node; an
// index key "[n]" addresses element n of an array, or the n-th member of an
// object (for getName). Member order is kept as read or written.
class JsonFile {
public:
    using Json = nlohmann::ordered_json;

    // Nesting deeper than this is refused by unserialize: it would only make
    // later traversal and printing recurse without bound.
    static constexpr int MAX_DEPTH = 256;

    explicit JsonFile(const std::string& text = "");
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;

    bool unserialize(const std::string& text, bool flag);
    bool serialize(std::string& out, bool pretty) const;

    bool exists(const std::string& key) const;
    bool enterChild(const std::string& key, bool flag);
    bool enterChildId(long index);
    void exitChild();
    long getChildrenCount() const;
    std::string getName(const std::string& key) const;

    std::string getString(const std::string& key) const;
    void setString(const std::string& key, const std::string& value);
    int getInt(const std::string& key) const;
    void setInt(const std::string& key, long value);
    long long getLongLong(const std::string& key, long long defaultValue) const;
    void setLongLong(const std::string& key, long long value);

    bool createObject(const std::string& key);
    bool createArray(const std::string& key);

    static std::string indexKey(long index);

    // Direct access for code that needs the whole tree.
    const Json& root() const { return root_; }
    const Json& current() const;

private:
    Json& node();
    const Json* find(const std::string& key) const;
    Json* slot(const std::string& key);
    static bool parseIndexKey(const std::string& key, long& index);

    Json root_;
    std::vector<Json*> path_;  // entered nodes below the root
};

}  // namespace tools
}  // namespace tarvex

#endif
