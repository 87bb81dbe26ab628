/*
 * Converts between Windows-1252 bytes and UTF-8. Going to UTF-8, each byte maps through
 * Windows1252CodePoint and is encoded by AppendUtf8. Going back, DecodeAt reads one UTF-8 sequence
 * under the lead byte's RuleFor limits, and ByteFor finds its byte; Windows1252Holds walks the
 * same way but stops at the first failure.
 */
#include "platform/text/windows_1252.h"

#include <array>
#include <optional>

namespace cirrel {

namespace {

// The characters of the bytes 80..9F; 0 marks the five undefined bytes.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Stands for a character with no byte, and for each malformed sequence.
constexpr char kUnheld = '?';

struct Decoded {
  std::optional<std::uint32_t> code_point;  // empty for a malformed sequence
  std::size_t length = 1;                   // bytes taken
};

// The allowed range of the second byte after a lead byte; the later ones are always 80..BF.
struct LeadRule {
  // Bytes after the lead; a lead with no rule is malformed on its own.
  int continuation_bytes = 0;
  std::uint8_t second_low = 0x80, second_high = 0xBF;
};

// Bytes 80..C1 and F5..FF have no rule, so each is one malformed byte.
std::optional<LeadRule> RuleFor(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return LeadRule{1};
  if (lead == 0xE0) return LeadRule{2, 0xA0, 0xBF};
  if (lead == 0xED) return LeadRule{2, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return LeadRule{2};
  if (lead == 0xF0) return LeadRule{3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return LeadRule{3};
  if (lead == 0xF4) return LeadRule{3, 0x80, 0x8F};  // up to U+10FFFF
  return std::nullopt;
}

// The character that starts at `at`, or a malformed sequence as long as its valid start.
Decoded DecodeAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  const auto rule = RuleFor(lead);
  if (!rule) return {std::nullopt, 1};
  // Example: an E lead has two continuations, leaving 4 bits, a mask of 0x0F.
  const int payload_bits = 6 - rule->continuation_bytes;  // bits the lead byte carries
  std::uint32_t code_point = lead & ((1u << payload_bits) - 1);
  std::size_t length = 1;
  for (int i = 0; i < rule->continuation_bytes; ++i, ++length) {
    // A sequence cut off by the text's end counts as one malformed run of the bytes read: "E2 82"
    // at the end gives one "?".
    if (at + length >= text.size()) return {std::nullopt, length};
    const auto byte = static_cast<std::uint8_t>(text[at + length]);
    const std::uint8_t low = i == 0 ? rule->second_low : 0x80;
    const std::uint8_t high = i == 0 ? rule->second_high : 0xBF;
    // The offending byte is not taken, so it starts the next decode: "E2 41" gives "?" then "A".
    if (byte < low || byte > high) return {std::nullopt, length};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length};
}

std::optional<char> ByteFor(std::uint32_t code_point) {
  // ASCII and A0..FF are the same number in both.
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<char>(code_point);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    // An undefined slot matches its own control, so 81 round-trips; U+0080 matches nothing, since
    // slot 0 holds the euro sign.
    const std::uint32_t held = kHighControls[i] != 0 ? kHighControls[i] : 0x80 + i;
    if (held == code_point) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// Example: U+20AC gives E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
void AppendUtf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {  // the code page holds nothing beyond the first plane
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

std::uint32_t Windows1252CodePoint(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) {
    return kHighControls[byte - 0x80];
  }
  return byte;
}

std::string Utf8FromWindows1252(std::string_view text) {
  std::string out;
  // Each input byte gives at least one output byte.
  out.reserve(text.size());
  for (const char c : text)
    AppendUtf8(out, Windows1252CodePoint(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Windows1252FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded next = DecodeAt(text, at);
    // An unheld character and a malformed sequence each give one "?".
    const auto byte = next.code_point ? ByteFor(*next.code_point) : std::nullopt;
    out.push_back(byte.value_or(kUnheld));
    at += next.length;
  }
  return out;
}

bool Windows1252Holds(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const Decoded next = DecodeAt(utf8, at);
    if (!next.code_point || !ByteFor(*next.code_point)) return false;
    at += next.length;
  }
  return true;
}

}  // namespace cirrel
