// One platform-sim for a whole test suite: started before the suite's first
// test, stopped after its last, on a free port with fresh demo data. `Base` is
// the fixture the suite builds on (InstallFolderTest, a store fixture, ...).
#pragma once

#include "platform_sim_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace tallisk::testing {

template <class Base = ::testing::Test>
class PlatformSimSuite : public Base {
  protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        sim_ = std::make_unique<PlatformSim>(QStringLiteral(PLATFORM_SIM_PATH));
        if (!sim_->start()) {
            sim_.reset();
            FAIL() << "platform-sim did not start";
        }
    }
    static void TearDownTestSuite() {
        sim_.reset();
        Base::TearDownTestSuite();
    }

    void SetUp() override {
        Base::SetUp();
        ASSERT_NE(sim_, nullptr) << "platform-sim did not start";
    }

    // The running platform-sim; null when it did not start.
    static inline std::unique_ptr<PlatformSim> sim_;
};

}  // namespace tallisk::testing
