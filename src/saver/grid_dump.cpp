#include "saver/grid_dump.h"

#include <ostream>

namespace cirrel {

void DumpGrid(const TSaverForm& form, std::ostream& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out << "grid " << form.FColMax + 1 << ' ' << form.FRowMax + 1 << '\n';
  std::string line;
  for (int row = 0; row <= form.FRowMax; ++row) {
    line.clear();
    for (int col = 0; col <= form.FColMax; ++col) {
      const std::uint8_t glyph = form.FGlyphs[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
      line.push_back(kHex[glyph >> 4]);
      line.push_back(kHex[glyph & 15]);
    }
    out << line << '\n';
  }
  out << "streams " << form.FStreamTop + 1 << '\n';
  for (int i = 0; i <= form.FStreamTop; ++i) {
    const auto at = static_cast<std::size_t>(i);
    out << int{form.FStreamCol[at]} << ' ' << int{form.FStreamRow[at]} << ' '
        << int{form.FStreamKind[at]} << '\n';
  }
  out << "shock " << int{form.FShockLive} << ' ' << int{form.FShockGrowing} << ' ' << form.FShockCol
      << ' ' << form.FShockRow << ' ' << form.FShockRadius << ' ' << form.FEraseRadius << '\n';
  out << "flash " << form.FFlashClock << ' ' << int{form.FFlashOn} << '\n';
  out << "custom " << int{form.FCustomNow} << '\n';
}

}  // namespace cirrel
