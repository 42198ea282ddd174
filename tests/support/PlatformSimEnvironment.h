// One platform simulator for a whole test binary: the first call of
// PlatformSimEnvironment::sim() starts it, and the environment's TearDown (registered with
// gtest automatically once this file is linked in) stops it.
#pragma once

#include "PlatformSim.h"

#include <gtest/gtest.h>

namespace zeltest {

class PlatformSimEnvironment : public ::testing::Environment {
public:
    void TearDown() override;

    // The shared simulator, started on first use; tests should reset() it when they
    // change scripts or settings.
    static PlatformSim& sim();
};

}  // namespace zeltest
