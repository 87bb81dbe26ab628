/*
 * Writes a rain state as plain text lines: a header with the grid's column and row counts, one
 * line per grid row, then the live streams one per line, and closing lines for the shock, the
 * flash clock and custom mode.
 */
#include "saver/grid_dump.h"

#include <ostream>

namespace cirrel {

void DumpGrid(const RainState& state, std::ostream& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // col_max and row_max are the last indices, so the counts are one more: a col_max of 79 writes
  // 80.
  out << "grid " << state.col_max + 1 << ' ' << state.row_max + 1 << '\n';
  std::string line;
  for (int row = 0; row <= state.row_max; ++row) {
    line.clear();
    for (int col = 0; col <= state.col_max; ++col) {
      const std::uint8_t glyph =
          state.glyphs[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
      // Each cell's byte becomes two lowercase hex digits, high nibble first, with no separator:
      // byte 74 writes "4a".
      line.push_back(kHex[glyph >> 4]);
      line.push_back(kHex[glyph & 15]);
    }
    out << line << '\n';
  }
  out << "streams " << state.stream_top + 1 << '\n';
  // Streams 0 to stream_top are live, so a stream_top of -1 writes "streams 0" and no stream
  // lines.
  for (int i = 0; i <= state.stream_top; ++i) {
    const RainStream& stream = state.streams[static_cast<std::size_t>(i)];
    out << int{stream.col} << ' ' << int{stream.row} << ' ' << static_cast<int>(stream.kind)
        << '\n';
  }
  const RainShock& shock = state.shock;
  out << "shock " << int{shock.live} << ' ' << int{shock.growing} << ' ' << shock.col << ' '
      << shock.row << ' ' << shock.radius << ' ' << shock.erase_radius << '\n';
  out << "flash " << state.flash_clock << ' ' << int{state.flash_on} << '\n';
  out << "custom " << int{state.custom_now} << '\n';
}

}  // namespace cirrel
