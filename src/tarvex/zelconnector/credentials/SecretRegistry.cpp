#include "tarvex/zelconnector/credentials/SecretRegistry.h"

#include "tarvex/zelconnector/logging/SecretMask.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

using Values = std::vector<std::string>;

// The values, newest last, and a snapshot sorted longest first that readers
// take without holding the lock while they mask.
struct Registry {
    std::mutex lock;
    Values values;
    std::shared_ptr<const Values> sorted = std::make_shared<const Values>();
    std::uint64_t generation = 0;
};

// Never destroyed: records may be written while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry();
    return *instance;
}

std::shared_ptr<const Values> snapshot() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.sorted;
}

}  // namespace

void SecretRegistry::add(const std::string& value) {
    if (value.size() < SecretMask::MIN_SECRET_LENGTH || value.size() > MAX_SECRET_LENGTH) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto known = std::find(r.values.begin(), r.values.end(), value);
    if (known != r.values.end()) {
        // The same tokens are read with every call: a value among the newer
        // half stays where it is, so the registry (and every text masked
        // with it) does not change from call to call.
        const auto age = static_cast<std::size_t>(r.values.end() - known);
        if (age <= CAPACITY / 2) return;
        r.values.erase(known);  // moved to the newest place below
    }
    r.values.push_back(value);
    if (r.values.size() > CAPACITY) r.values.erase(r.values.begin());
    auto sorted = std::make_shared<Values>(r.values);
    std::stable_sort(sorted->begin(), sorted->end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    r.sorted = std::move(sorted);
    ++r.generation;
}

std::string SecretRegistry::mask(const std::string& text) {
    const std::shared_ptr<const Values> values = snapshot();
    return values->empty() ? text : SecretMask::maskValues(text, *values);
}

std::size_t SecretRegistry::longest() {
    const std::shared_ptr<const Values> values = snapshot();
    return values->empty() ? 0 : values->front().size();
}

std::uint64_t SecretRegistry::generation() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.generation;
}

void SecretRegistry::clear() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.values.clear();
    r.sorted = std::make_shared<const Values>();
    ++r.generation;
}

}  // namespace zelconnector
}  // namespace tarvex
