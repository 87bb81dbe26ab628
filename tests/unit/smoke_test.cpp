/*
 * Starts a first-use saver, runs 200 timer ticks, and expects column maximum 42.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace cirrel::test {

TEST(Smoke, FirstUseSaverRunsTicks) {
  SaverRig rig;
  rig.Start();
  for (int i = 0; i < 200; ++i) rig.form->Timer1Timer();
  EXPECT_EQ(rig.form->FColMax, 42);
}

}  // namespace cirrel::test
