// The pool of allowed characters and the choice of new glyphs.

#include <gtest/gtest.h>

#include "test_support.h"

namespace cirrel::test {

namespace {

// A rain whose settings a test changes and loads again: every character class off, custom mode
// off, to start with.
struct PoolRig : SaverRig {
  // Starts with every class off and custom mode off, so each test turns on only what it checks.
  PoolRig() {
    form->Create();
    settings = form->rain().Settings();
    settings.classes = {};
    Load(false);
  }
  // Loads `settings` into the rain, then turns custom mode on or off.
  void Load(bool custom_now) {
    form->rain().Load(settings);
    // custom_now is set after Load, so the test's choice, rather than whatever Load left, is what
    // the rain picks with.
    Edit([&](RainState& state) { state.custom_now = custom_now; });
  }

  RainSettings settings;
};

}  // namespace

TEST(GlyphPool, AllClassesInTableOrder) {
  PoolRig rig;
  auto& f = rig.form->rain();
  rig.settings.classes = {true, true, true, true, true, true, false};
  rig.Load(false);
  // 10 digits, 26 capitals, 26 small letters, 31 codes from 1 to 31, 63 from 33 to 95 and 128 from
  // 128 to 255 make 284. The 33–95 range repeats the digits and capitals, so those appear twice.
  ASSERT_EQ(f.GlyphPool().size(), 284u);
  std::string expect = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 1; c <= 31; ++c)
    expect.push_back(static_cast<char>(c));
  for (int c = 33; c <= 95; ++c)
    expect.push_back(static_cast<char>(c));
  for (int c = 128; c <= 255; ++c)
    expect.push_back(static_cast<char>(c));
  EXPECT_EQ(f.GlyphPool(), expect);
  EXPECT_EQ(f.GlyphPool().find(' '), std::string::npos);
  // Codes 0 and 32 belong to no class.
  EXPECT_EQ(f.GlyphPool().find('\0'), std::string::npos);
}

TEST(GlyphPool, FirstUseDefaultsDoubleTheDigitsAndCapitals) {
  SaverRig rig;
  rig.form->Create();
  const std::string& pool = rig.form->rain().GlyphPool();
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
  const std::uint32_t before = rig.random.Seed();
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(rig.form->rain().PickGlyph(), '0');
  EXPECT_EQ(rig.random.Seed(), before);
}

TEST(PickGlyph, PoolPickIsOneDrawOverThePool) {
  PoolRig rig;
  rig.settings.classes[1] = true;
  rig.Load(false);
  // With only the capitals, the pool holds 26 entries, so each pick is 'A' plus one draw below 26.
  const auto draws = Draws(rig.random.Seed(), std::vector<std::int32_t>(20, 26));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(rig.form->rain().PickGlyph(), 'A' + draws[i]);
}

TEST(PickGlyph, CustomPickDrawsChanceThenPosition) {
  PoolRig rig;
  auto& f = rig.form->rain();
  rig.settings.classes[0] = true;
  rig.settings.custom_text = "XYZ";
  rig.settings.custom_subtle = 5;  // 25 in 81
  rig.Load(true);
  // The replay starts from the rig's seed and mirrors each pick. It draws once below 81 for the
  // chance, then below 3 over the custom text or below 10 over the digits.
  FixedSeed same(rig.random.Seed());
  RandomGenerator replay(same);
  replay.Randomize();
  int custom = 0;
  for (int i = 0; i < 400; ++i) {
    const bool from_custom = replay.Random(81) < 25;
    const std::uint8_t expect = from_custom ? "XYZ"[replay.Random(3)] : '0' + replay.Random(10);
    ASSERT_EQ(f.PickGlyph(), expect) << i;
    custom += from_custom;
  }
  // About 400 * 25 / 81 ≈ 123 picks should come from the custom text. The bounds only catch a
  // grossly wrong chance.
  EXPECT_GT(custom, 80);
  EXPECT_LT(custom, 170);
}

TEST(PickGlyph, SubtletyNineAlwaysCustomZeroNeverButStillDraws) {
  PoolRig rig;
  auto& f = rig.form->rain();
  rig.settings.classes[0] = true;
  rig.settings.custom_text.assign(1, '#');
  rig.settings.custom_subtle = 9;
  rig.Load(true);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(f.PickGlyph(), '#');
  rig.settings.custom_subtle = 0;
  rig.Load(true);
  const std::uint32_t before = rig.random.Seed();
  for (int i = 0; i < 100; ++i)
    EXPECT_NE(f.PickGlyph(), '#');
  FixedSeed s(before);
  RandomGenerator twice(s);
  twice.Randomize();
  // 200 draws alternating below 81 and below 10, starting with 81, reproduce 100 picks at subtlety
  // 0. So the chance draw is made even when it can never choose custom.
  for (int i = 0; i < 200; ++i)
    twice.Random(i % 2 ? 10 : 81);
  EXPECT_EQ(rig.random.Seed(), twice.Seed()) << "two draws per pick: chance, then pool";
}

TEST(PickGlyph, EmptyCustomTextSkipsTheChanceDraw) {
  PoolRig rig;
  auto& f = rig.form->rain();
  rig.settings.classes[2] = true;
  rig.settings.custom_text.clear();
  rig.settings.custom_subtle = 9;
  rig.Load(true);
  // With no custom text, each pick is one draw over the 26 small letters, even at subtlety 9 in
  // custom mode.
  const auto draws = Draws(rig.random.Seed(), std::vector<std::int32_t>(30, 26));
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(f.PickGlyph(), 'a' + draws[i]);
}

TEST(PickGlyph, ReDecisionFollowsOften) {
  // With the custom class allowed, one pick in about 3000 re-decides custom mode.
  for (const int often : {0, 9}) {
    PoolRig rig;
    auto& f = rig.form->rain();
    rig.settings.classes[0] = rig.settings.classes[6] = true;
    rig.settings.custom_text.assign(1, '#');
    rig.settings.custom_subtle = 9;
    rig.settings.custom_often = often;
    // Each rain starts in the opposite state of what its `often` should lead to. About ten
    // re-decisions in 30000 picks must bring custom_now to false for 0 and true for 9.
    rig.Load(often == 0);  // start in the other state
    for (int i = 0; i < 30000; ++i)
      f.PickGlyph();
    EXPECT_EQ(f.State().custom_now, often == 9) << "Often " << often;
  }
}

TEST(PickGlyph, CustomSpaceCanBeChosen) {
  PoolRig rig;
  auto& f = rig.form->rain();
  rig.settings.custom_text.assign(1, ' ');
  rig.settings.custom_subtle = 9;
  rig.Load(true);
  // No class holds the space, and here the pool is empty, yet a custom pick can still give it.
  EXPECT_EQ(f.PickGlyph(), ' ');
}

}  // namespace cirrel::test
