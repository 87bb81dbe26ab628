/*
 * Rasterises one-bit glyphs with FreeType from fonts that fontconfig picks by family name, weight
 * and, where needed, a character. Faces are opened once per name, weight and pixel height and keep
 * a mask per Windows-1252 byte; a face lacking a character is backed by a fallback face that has
 * it, drawn on the base face's baseline. Glyph returns a cell glyph placed against the font's
 * Windows ascent, while SetGlyph sizes a whole set of characters to fit one box and centres each
 * of them in it. Both remember the last font or set asked for, so a run of calls with the same one
 * skips the map lookups.
 */
#include "platform/memory/glyph_rasteriser.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "platform/memory/font_families.h"
#include "platform/text/shown_text.h"
#include "platform/text/windows_1252.h"

namespace cirrel {

namespace {

struct ResolvedFont {
  std::string file;
  int index = 0;
};

// The face fontconfig picks for a family name stored in Windows-1252; given a character, one
// that has it, the family's own where it does.
ResolvedFont Resolve(const std::string& name, bool bold, char32_t character = 0) {
  AddProgramFontFolders();
  FcPattern* pattern = FcPatternCreate();
  if (!name.empty()) {
    // fontconfig takes family names in UTF-8.
    const std::string family = Utf8FromWindows1252(name);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Only outline fonts, so any pixel height can be drawn.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (character != 0) {
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
  }
  // The configuration's and the default substitutions fill in the pattern, as fontconfig expects
  // before FcFontMatch.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  ResolvedFont font;
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      font.file = reinterpret_cast<const char*>(file);
    }
    // The face's index inside a font collection; it stays 0 when the match has none.
    FcPatternGetInteger(match, FC_INDEX, 0, &font.index);
    FcPatternDestroy(match);
  }
  if (font.file.empty()) throw std::runtime_error("no font found for " + ShownValue(name));
  return font;
}

// Takes a rendered one-bit glyph into the mask; top is from the top of the character cell.
void TakeBitmap(FT_GlyphSlot slot, int ascent, GlyphMask& mask) {
  const FT_Bitmap& bitmap = slot->bitmap;
  mask.width = static_cast<int>(bitmap.width);
  mask.height = static_cast<int>(bitmap.rows);
  mask.left = slot->bitmap_left;
  // FreeType gives bitmap_top upward from the baseline; with the ascent it becomes rows down from
  // the cell's top, and with an ascent of 0 rows down from the baseline, negative above it.
  mask.top = ascent - slot->bitmap_top;
  // The advance is in 1/64 pixel, rounded: 608 (9.5 pixels) becomes 10.
  mask.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  mask.bits.assign(static_cast<std::size_t>(mask.width * mask.height), 0);
  for (int y = 0; y < mask.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < mask.width; ++x) {
      // Mono rows hold 8 pixels a byte, the leftmost in the highest bit, each row pitch bytes
      // after the last.
      const bool on = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
      mask.bits[static_cast<std::size_t>(y * mask.width + x)] = on ? 1 : 0;
    }
  }
}

// Whether the face is a bold design of its own. fontconfig reports a face it would embolden
// itself at the weight asked for, so the face's own style flags and OS/2 weight decide.
bool DesignedBold(FT_Face face) {
  if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0) return true;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // A version of 0xFFFF is taken as no usable table; a weight class of 600 or more counts as bold.
  return os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600;
}

// How far a set's glyphs reach from their baseline: the widest ink, the most rows above the
// baseline and the most below it.
struct InkExtent {
  int width = 0;
  int above = 0;
  int below = 0;
  int Height() const { return above + below; }
};

InkExtent ExtentOf(const std::vector<std::pair<char32_t, GlyphMask>>& glyphs) {
  InkExtent extent;
  bool any = false;
  for (const auto& [code, mask] : glyphs) {
    // Empty glyphs such as a space have no ink and do not count.
    if (mask.width == 0 || mask.height == 0) continue;
    extent.width = std::max(extent.width, mask.width);
    // The first inked glyph sets the bounds, so they are not pulled to 0 when all ink lies on one
    // side of the baseline.
    extent.above = any ? std::max(extent.above, -mask.top) : -mask.top;
    extent.below = any ? std::max(extent.below, mask.top + mask.height) : mask.top + mask.height;
    any = true;
  }
  return extent;
}

bool FitsIn(const InkExtent& extent, int width, int height) {
  return extent.width <= width && extent.Height() <= height;
}

}  // namespace

struct GlyphRasteriser::Library {
  FT_Library ft = nullptr;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) throw std::runtime_error("FreeType could not start");
  }
  ~Library() { FT_Done_FreeType(ft); }
};

struct GlyphRasteriser::Face {
  FT_Face face = nullptr;
  bool embolden = false;
  int ascent = 0;
  // One mask per byte code, built on first use.
  std::array<std::unique_ptr<GlyphMask>, 256> masks;
  // Loads a glyph as one-bit outlines or pixels, emboldened where the font has no bold of its
  // own. False when it cannot be drawn.
  bool Render(FT_UInt index) const;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

struct GlyphRasteriser::SetFit {
  std::map<char32_t, GlyphMask> masks;  // placed in the box
};

bool GlyphRasteriser::Face::Render(FT_UInt index) const {
  // Hinted for one-bit output.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The em in 26.6 pixels, over 24: at 16 pixels the em is 1024 and the strength 42, about two
    // thirds of a pixel.
    const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&slot->outline, strength);
  }
  return FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
}

GlyphRasteriser::GlyphRasteriser(int dpi) : dpi_(dpi), library_(std::make_unique<Library>()) {}

GlyphRasteriser::~GlyphRasteriser() = default;

int GlyphRasteriser::PixelHeight(int points) const {
  // Example: 12 points at 96 dpi give 16 pixels.
  return static_cast<int>(std::lround(static_cast<double>(points) * dpi_ / 72.0));
}

std::string GlyphRasteriser::FontFile(const std::string& font, bool bold) {
  return Resolve(font, bold).file;
}

GlyphRasteriser::Face& GlyphRasteriser::FaceFor(const FontKey& key) {
  // A missing key adds an empty slot, filled below; if opening throws, the slot stays empty and a
  // later call tries again.
  auto& slot = faces_[key];
  if (!slot) {
    const ResolvedFont font = Resolve(key.name, key.bold);
    auto face = std::make_unique<Face>();
    if (FT_New_Face(library_->ft, font.file.c_str(), font.index, &face->face) != 0) {
      throw std::runtime_error("cannot open font file " + font.file);
    }
    const int px = std::max(1, key.pixel_height);
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(px));
    face->embolden = key.bold && !DesignedBold(face->face);
    // The cell's ascent as the system's text metrics give it: the font's Windows ascent, scaled.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2));
    if (os2 && face->face->units_per_EM > 0 && os2->usWinAscent > 0) {
      // Example: a Windows ascent of 1854 in an em of 2048 at 16 pixels gives 14.48, so 14.
      face->ascent = static_cast<int>(
          std::lround(static_cast<double>(os2->usWinAscent) * px / face->face->units_per_EM));
    } else {
      // FreeType's ascender in 26.6 pixels, rounded.
      face->ascent = static_cast<int>((face->face->size->metrics.ascender + 32) >> 6);
    }
    slot = std::move(face);
  }
  last_key_ = key;
  // Each face is held by unique_ptr, so this pointer stays valid as more faces are added.
  last_face_ = slot.get();
  return *slot;
}

const GlyphMask& GlyphRasteriser::Glyph(const std::string& font, bool bold, int points,
                                        std::uint8_t code) {
  const int pixels = PixelHeight(points);
  // A run draws with one font: find it again without building a key.
  const bool same = last_face_ && last_key_.bold == bold && last_key_.pixel_height == pixels &&
                    last_key_.name == font;
  Face& face = same ? *last_face_ : FaceFor(FontKey{font, bold, pixels});
  auto& mask = face.masks[code];
  // A glyph that cannot be drawn keeps an empty mask, so it is not tried again.
  if (mask) return *mask;
  mask = std::make_unique<GlyphMask>();
  const FT_UInt index = FT_Get_Char_Index(face.face, Windows1252CodePoint(code));
  if (face.Render(index)) TakeBitmap(face.face->glyph, face.ascent, *mask);
  return *mask;
}

GlyphRasteriser::Face& GlyphRasteriser::FaceWith(Face& base, const FontKey& key, char32_t code) {
  if (FT_Get_Char_Index(base.face, code) != 0) return base;
  // resolved_ remembers the file fontconfig chose for a name, weight and character, so fontconfig
  // is asked once for each.
  auto found = resolved_.find({key.name, key.bold, code});
  if (found == resolved_.end()) {
    const ResolvedFont font = Resolve(key.name, key.bold, code);
    found =
        resolved_.emplace(std::tuple{key.name, key.bold, code}, std::pair{font.file, font.index})
            .first;
  }
  const auto& [file, index] = found->second;
  // Fallback faces are shared by every character that resolves to the same file, face index,
  // weight and height.
  auto& slot = fallbacks_[{file, index, key.bold, key.pixel_height}];
  if (!slot) {
    auto face = std::make_unique<Face>();
    // A font that cannot be opened leaves the base face in use and the slot empty, to be tried
    // again next time.
    if (FT_New_Face(library_->ft, file.c_str(), index, &face->face) != 0) return base;
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(std::max(1, key.pixel_height)));
    face->embolden = key.bold && !DesignedBold(face->face);
    face->ascent = base.ascent;  // on the font's baseline
    slot = std::move(face);
  }
  // fontconfig may still pick a face without the character; the base face is used then.
  return FT_Get_Char_Index(slot->face, code) != 0 ? *slot : base;
}

bool GlyphRasteriser::HasCharacters(const std::string& font, bool bold, int points,
                                    std::u32string_view characters) {
  const FontKey key{font, bold, PixelHeight(points)};
  for (const char32_t code : characters) {
    Face& base = FaceFor(key);
    // The first character that neither the face nor a fallback has gives false; an empty string
    // gives true.
    if (FT_Get_Char_Index(FaceWith(base, key, code).face, code) == 0) return false;
  }
  return true;
}

std::vector<std::pair<char32_t, GlyphMask>> GlyphRasteriser::SetGlyphs(const FontKey& key,
                                                                       std::u32string_view set) {
  std::vector<std::pair<char32_t, GlyphMask>> glyphs;
  glyphs.reserve(set.size());
  for (const char32_t code : set) {
    Face& face = FaceWith(FaceFor(key), key, code);
    GlyphMask mask;
    // Ascent 0 makes top relative to the baseline, which ExtentOf measures from.
    if (face.Render(FT_Get_Char_Index(face.face, code))) TakeBitmap(face.face->glyph, 0, mask);
    glyphs.emplace_back(code, std::move(mask));
  }
  return glyphs;
}

// The set is measured at the font's size, scaled to the box, and made smaller a pixel at a time
// while hinting and rounding still leave its ink a little too large.
GlyphRasteriser::SetFit& GlyphRasteriser::FitFor(const FitKey& key) {
  auto& slot = fits_[key];
  if (slot) return *slot;
  FontKey at = key.font;
  at.pixel_height = std::max(1, at.pixel_height);
  auto glyphs = SetGlyphs(at, key.set);
  InkExtent extent = ExtentOf(glyphs);
  // A set with no ink keeps the font's size and is not scaled.
  if (extent.width > 0 && extent.Height() > 0) {
    const double scale = std::min(static_cast<double>(key.width) / extent.width,
                                  static_cast<double>(key.height) / extent.Height());
    // Example: a box of 20 by 30 and ink of 10 by 18 at 16 pixels give a scale of min(2, 1.67) and
    // a first try at 26 pixels.
    const int first = std::max(1, static_cast<int>(std::floor(at.pixel_height * scale)));
    if (first != at.pixel_height) {
      at.pixel_height = first;
      glyphs = SetGlyphs(at, key.set);
      extent = ExtentOf(glyphs);
    }
    // Stops at 1 pixel even when the set still does not fit; that result is cached like any other.
    while (!FitsIn(extent, key.width, key.height) && at.pixel_height > 1) {
      --at.pixel_height;
      glyphs = SetGlyphs(at, key.set);
      extent = ExtentOf(glyphs);
    }
  }
  auto fit = std::make_unique<SetFit>();
  // Centres the ink's height in the box: ink 28 high with 21 rows above the baseline in a box 30
  // high gives a baseline of 1 + 21 = 22.
  const int baseline = (key.height - extent.Height()) / 2 + extent.above;
  for (auto& [code, mask] : glyphs) {
    // Each glyph is centred across the box by its own width; top becomes rows down from the box's
    // top.
    mask.left = (key.width - mask.width) / 2;
    mask.top += baseline;
    fit->masks.emplace(code, std::move(mask));
  }
  slot = std::move(fit);
  return *slot;
}

const GlyphMask& GlyphRasteriser::SetGlyph(const std::string& font, bool bold, int points,
                                           char32_t code, std::u32string_view set, int width,
                                           int height) {
  // A box with no area has nothing to fit.
  if (width <= 0 || height <= 0) return no_glyph_;
  const int pixels = PixelHeight(points);
  // A run draws with one set in one box: find it again without building a key.
  const bool same = last_fit_ && last_fit_key_.width == width && last_fit_key_.height == height &&
                    last_fit_key_.font.pixel_height == pixels && last_fit_key_.font.bold == bold &&
                    last_fit_key_.font.name == font && last_fit_key_.set == set;
  if (!same) {
    // Each fit is held by unique_ptr, so last_fit_ stays valid as other sets are added.
    last_fit_key_ = FitKey{FontKey{font, bold, pixels}, std::u32string(set), width, height};
    last_fit_ = &FitFor(last_fit_key_);
  }
  const auto found = last_fit_->masks.find(code);
  // A character outside the set gets the empty glyph.
  return found != last_fit_->masks.end() ? found->second : no_glyph_;
}

}  // namespace cirrel
