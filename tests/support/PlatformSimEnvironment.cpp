#include "PlatformSimEnvironment.h"

#include <memory>
#include <mutex>

namespace zeltest {
namespace {

std::mutex& simMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<PlatformSim>& sharedSim() {
    static std::unique_ptr<PlatformSim> sim;
    return sim;
}

// Registered when this object file is linked, that is when a test uses sim().
::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new PlatformSimEnvironment);

}  // namespace

void PlatformSimEnvironment::TearDown() {
    std::lock_guard<std::mutex> lock(simMutex());
    sharedSim().reset();
}

PlatformSim& PlatformSimEnvironment::sim() {
    std::lock_guard<std::mutex> lock(simMutex());
    if (!sharedSim()) sharedSim() = std::make_unique<PlatformSim>();
    (void)registered;
    return *sharedSim();
}

}  // namespace zeltest
