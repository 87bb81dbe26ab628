#include "platform/text/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cirrel {

namespace {

// One character of the text as shown, and how many characters it takes on the line.
struct Piece {
  std::string text;
  std::size_t width;
};

std::string Escaped(std::uint8_t byte) {
  switch (byte) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      return std::string{'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
}

bool Continues(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the text's start (shortest form, no surrogates,
// at most U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!Continues(at(i))) return 0;
  }
  return length;
}

// The C1 controls (U+0080 to U+009F) and the line and paragraph separators break lines or drive
// terminals as the C0 controls do.
bool Breaks(std::string_view sequence) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  if (sequence.size() == 2) return at(0) == 0xC2 && at(1) <= 0x9F;
  return sequence.size() == 3 && at(0) == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9);
}

std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text.front());
    if (byte >= 0x20 && byte < 0x7F) {
      pieces.push_back({std::string(1, text.front()), 1});
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = byte >= 0x80 ? SequenceLength(text) : 0;
    const std::string_view sequence = text.substr(0, length);
    if (length > 0 && !Breaks(sequence)) {
      pieces.push_back({std::string(sequence), 1});
    } else {
      // An escape for each byte of a control character or a malformed sequence.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
        const std::string escape = Escaped(static_cast<std::uint8_t>(text[i]));
        pieces.push_back({escape, escape.size()});
      }
    }
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return pieces;
}

}  // namespace

std::string ShownValue(std::string_view text) {
  std::string shown = "'";
  std::size_t width = 0;
  for (const Piece& piece : Pieces(text)) {
    if (width + piece.width > kShownLength) return shown + "...'";
    shown += piece.text;
    width += piece.width;
  }
  return shown + "'";
}

std::string ShownPath(std::string_view path) {
  const std::vector<Piece> pieces = Pieces(path);
  std::size_t width = 0;
  std::size_t first = pieces.size();  // the first piece shown
  while (first > 0 && width + pieces[first - 1].width <= kShownLength) {
    width += pieces[--first].width;
  }
  std::string shown = first > 0 ? "'..." : "'";
  for (std::size_t i = first; i < pieces.size(); ++i)
    shown += pieces[i].text;
  return shown + "'";
}

}  // namespace cirrel
