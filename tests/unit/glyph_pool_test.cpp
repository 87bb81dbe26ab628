// The pool of allowed characters and the choice of new glyphs.

#include <gtest/gtest.h>

#include "test_support.h"

namespace cirrel::test {

namespace {

struct PoolRig : SaverRig {
  PoolRig() {
    form->FormCreate();
    form->FTextA1 = form->FTextA2 = form->FTextA3 = false;
    form->FTextA4 = form->FTextA5 = form->FTextA6 = form->FTextA7 = false;
    form->FCustomNow = false;
  }
};

}  // namespace

TEST(GlyphPool, AllClassesInTableOrder) {
  PoolRig rig;
  auto& f = *rig.form;
  f.FTextA1 = f.FTextA2 = f.FTextA3 = f.FTextA4 = f.FTextA5 = f.FTextA6 = true;
  f.BuildGlyphPool();
  ASSERT_EQ(f.FGlyphPool.size(), 284u);
  std::string expect = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 1; c <= 31; ++c) expect.push_back(static_cast<char>(c));
  for (int c = 33; c <= 95; ++c) expect.push_back(static_cast<char>(c));
  for (int c = 128; c <= 255; ++c) expect.push_back(static_cast<char>(c));
  EXPECT_EQ(f.FGlyphPool, expect);
  EXPECT_EQ(f.FGlyphPool.find(' '), std::string::npos);
  EXPECT_EQ(f.FGlyphPool.find('\0'), std::string::npos);
}

TEST(GlyphPool, FirstUseDefaultsDoubleTheDigitsAndCapitals) {
  SaverRig rig;
  rig.form->FormCreate();
  const std::string& pool = rig.form->FGlyphPool;
  EXPECT_EQ(pool.size(), 253u);
  for (const char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    EXPECT_EQ(std::count(pool.begin(), pool.end(), c), 2) << c;
  }
  EXPECT_EQ(std::count(pool.begin(), pool.end(), 'a'), 1);
  for (const int c : {1, 31, 96, 123, 127}) {
    EXPECT_EQ(pool.find(static_cast<char>(c)), std::string::npos) << c;
  }
}

TEST(PickGlyph, EmptyPoolGivesZeroWithoutDrawing) {
  PoolRig rig;
  rig.form->BuildGlyphPool();
  const std::uint32_t before = rig.random.Seed();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(rig.form->PickGlyph(), '0');
  EXPECT_EQ(rig.random.Seed(), before);
}

TEST(PickGlyph, PoolPickIsOneDrawOverThePool) {
  PoolRig rig;
  rig.form->FTextA2 = true;
  rig.form->BuildGlyphPool();
  const auto draws = Draws(rig.random.Seed(), std::vector<std::int32_t>(20, 26));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rig.form->PickGlyph(), 'A' + draws[i]);
}

TEST(PickGlyph, CustomPickDrawsChanceThenPosition) {
  PoolRig rig;
  auto& f = *rig.form;
  f.FTextA1 = true;
  f.BuildGlyphPool();
  f.FCustomNow = true;
  f.FCustomText = "XYZ";
  f.FCustomSubtle = 5;  // 25 in 81
  FixedSeed same(rig.random.Seed());
  TRandom replay(same);
  replay.Randomize();
  int custom = 0;
  for (int i = 0; i < 400; ++i) {
    const bool from_custom = replay.Random(81) < 25;
    const std::uint8_t expect = from_custom ? "XYZ"[replay.Random(3)] : '0' + replay.Random(10);
    ASSERT_EQ(f.PickGlyph(), expect) << i;
    custom += from_custom;
  }
  EXPECT_GT(custom, 80);
  EXPECT_LT(custom, 170);
}

TEST(PickGlyph, SubtletyNineAlwaysCustomZeroNeverButStillDraws) {
  PoolRig rig;
  auto& f = *rig.form;
  f.FTextA1 = true;
  f.BuildGlyphPool();
  f.FCustomNow = true;
  f.FCustomText.assign(1, '#');
  f.FCustomSubtle = 9;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(f.PickGlyph(), '#');
  f.FCustomSubtle = 0;
  const std::uint32_t before = rig.random.Seed();
  for (int i = 0; i < 100; ++i) EXPECT_NE(f.PickGlyph(), '#');
  FixedSeed s(before);
  TRandom twice(s);
  twice.Randomize();
  for (int i = 0; i < 200; ++i) twice.Random(i % 2 ? 10 : 81);
  EXPECT_EQ(rig.random.Seed(), twice.Seed()) << "two draws per pick: chance, then pool";
}

TEST(PickGlyph, EmptyCustomTextSkipsTheChanceDraw) {
  PoolRig rig;
  auto& f = *rig.form;
  f.FTextA3 = true;
  f.BuildGlyphPool();
  f.FCustomNow = true;
  f.FCustomText.clear();
  f.FCustomSubtle = 9;
  const auto draws = Draws(rig.random.Seed(), std::vector<std::int32_t>(30, 26));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(f.PickGlyph(), 'a' + draws[i]);
}

TEST(PickGlyph, ReDecisionFollowsOften) {
  // With the custom class allowed, one pick in about 3000 re-decides custom mode.
  for (const int often : {0, 9}) {
    PoolRig rig;
    auto& f = *rig.form;
    f.FTextA1 = f.FTextA7 = true;
    f.BuildGlyphPool();
    f.FCustomText.assign(1, '#');
    f.FCustomSubtle = 9;
    f.FCustomOften = often;
    f.FCustomNow = often == 0;  // start in the other state
    for (int i = 0; i < 30000; ++i) f.PickGlyph();
    EXPECT_EQ(f.FCustomNow, often == 9) << "Often " << often;
  }
}

TEST(PickGlyph, CustomSpaceCanBeChosen) {
  PoolRig rig;
  auto& f = *rig.form;
  f.FCustomNow = true;
  f.FCustomText.assign(1, ' ');
  f.FCustomSubtle = 9;
  EXPECT_EQ(f.PickGlyph(), ' ');
}

}  // namespace cirrel::test
