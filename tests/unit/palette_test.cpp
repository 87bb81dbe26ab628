// The control-panel timer value, and showing and closing the window.

#include <gtest/gtest.h>

#include "engine_rig.h"
#include "saver/palette.h"

namespace cirrel::test {

// One CONTROL.INI case: the file's text and the timer interval it should give.
struct IniCase {
  const char* label;
  std::string text;  // empty: no CONTROL.INI at all
  std::uint32_t interval;
};

class ControlIni : public testing::TestWithParam<IniCase> {};

TEST_P(ControlIni, GivesTheTimerInterval) {
  SaverRig rig;
  // An empty text writes no file, which is the "missing" case.
  if (!GetParam().text.empty()) rig.dir.Write("CONTROL.INI", GetParam().text);
  rig.Start();
  EXPECT_EQ(rig.host.timer.Interval(), GetParam().interval);
  EXPECT_EQ(rig.form->rain().SleepTime(), 50) << "SleepTime keeps feeding the flash clock";
}

// The timer takes Speed from the saver's section, whose name is matched without regard to case,
// with spaces allowed around "=". "0X20" reads as hex 32. Letters, a bare "0x" and a value too big
// for an int give the default 30. Zero is kept, and -5 reaches the unsigned interval as 2^32 − 5.
// A Speed under a later section is not read.
INSTANTIATE_TEST_SUITE_P(
    Files, ControlIni,
    testing::Values(
        IniCase{"missing", "", 30}, IniCase{"set", "[Screen Saver.Cirrel]\nSpeed=100\n", 100},
        IniCase{"other_section", "[Screen Saver.Other]\nSpeed=100\n", 30},
        IniCase{"case", "[screen saver.CIRREL]\r\nspeed = 45\r\n", 45},
        IniCase{"hex", "[Screen Saver.Cirrel]\nSpeed=0x1E\n", 30},
        IniCase{"hex_upper", "[Screen Saver.Cirrel]\nSpeed=0X20\n", 32},
        IniCase{"letters", "[Screen Saver.Cirrel]\nSpeed=fast\n", 30},
        IniCase{"bare_0x", "[Screen Saver.Cirrel]\nSpeed=0x\n", 30},
        IniCase{"zero", "[Screen Saver.Cirrel]\nSpeed=0\n", 0},
        IniCase{"huge", "[Screen Saver.Cirrel]\nSpeed=99999999999\n", 30},
        IniCase{"negative", "[Screen Saver.Cirrel]\nSpeed=-5\n", static_cast<std::uint32_t>(-5)},
        IniCase{"later_section_wins_not", "[Screen Saver.Cirrel]\nOther=1\n[X]\nSpeed=9\n", 30}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SaverWindow, ShowSeedsAfreshAndSelectsThePalette) {
  // The Tick draws from the generator before Show, so the seed of 777 checked below shows that
  // Show seeds it again.
  SaverRig rig(1024, 768, RunMode::kSaver, 777);
  rig.form->Create();
  rig.form->Tick();
  rig.form->Show();
  EXPECT_EQ(rig.random.Seed(), 777u);
  EXPECT_EQ(rig.host.palette.created, 1);
  EXPECT_EQ(rig.host.palette.selected, rig.palette.SaverPalette);
  // Entry 195 is the start of the sixth ramp, green 99, so the record given to the device was the
  // whole saver palette.
  EXPECT_EQ(rig.host.palette.last_record.palPalEntry[195].peGreen, 99);
}

TEST(SaverWindow, ClosingTwiceDeletesThePaletteOnce) {
  SaverRig rig;
  rig.Start();
  const HPALETTE previous = rig.palette.PreviousPalette;
  rig.form->CloseOrDestroy();
  rig.form->Close();
  rig.form->CloseOrDestroy();
  EXPECT_EQ(rig.host.palette.deleted, 1);
  // Across the three close calls the palette is realized three times but deleted once; afterwards
  // the previous palette is selected again and SaverPalette is 0.
  EXPECT_EQ(rig.host.palette.realized, 3);
  EXPECT_EQ(rig.host.palette.selected, previous);
  EXPECT_EQ(rig.palette.SaverPalette, 0u);
  EXPECT_GE(rig.host.cursor_count, 0) << "the cursor shows again";
  EXPECT_GE(rig.host.terminate_requests, 1);
}

}  // namespace cirrel::test
