// The frame loop ends only through a stop request: a closed device (the
// window closed by its user) leaves it running, on the null driver.

#include <gtest/gtest.h>

#include "CWorld.h"
#include "VivarionTestSupport.h"

namespace {

void CloseDevice() {
  irr::IrrlichtDevice* p_device = CWorld::TestSeam::GetDevice();
  p_device->closeDevice();
  // The fixture is only worth something if the device now reports itself
  // closed, as a closed window makes it do.
  ASSERT_FALSE(p_device->run());
}

}  // namespace

TEST(FrameLoopEnd, ADeviceClosedBeforeRunLeavesThePassesToTheStopRequest) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  CloseDevice();
  vivtest::Stopper* p_stopper = vivtest::AddStopper(4);
  CWorld::Run();
  EXPECT_EQ(p_stopper->Passes(), 4);
  EXPECT_EQ(CWorld::GetTime(), 4.0);
  EXPECT_EQ(CWorld::GetObject(p_stopper->GetID()), nullptr) << "torn down after the stop";
}

TEST(FrameLoopEnd, ADeviceClosedDuringAPassLeavesThePassesToTheStopRequest) {
  vivtest::InitNullWorld();
  CWorld::TestSeam::SetWindowActive(true);
  vivtest::Stopper* p_stopper = vivtest::AddStopper(5, [](int n_pass) {
    if (n_pass == 2) CloseDevice();
  });
  CWorld::Run();
  EXPECT_EQ(p_stopper->Passes(), 5);
  EXPECT_EQ(CWorld::GetTime(), 5.0);
}
