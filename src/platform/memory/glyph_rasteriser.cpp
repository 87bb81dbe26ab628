#include "platform/memory/glyph_rasteriser.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cmath>
#include <stdexcept>

#include "platform/forms/shown_text.h"
#include "platform/forms/windows_1252.h"
#include "platform/memory/font_families.h"

namespace cirrel {

namespace {

struct ResolvedFont {
  std::string file;
  int index = 0;
  bool bold = false;
};

// The face fontconfig picks for a family name stored in Windows-1252; given a character, one
// that has it, the family's own where it does.
ResolvedFont Resolve(const std::string& name, bool bold, char32_t character = 0) {
  AddProgramFontFolders();
  FcPattern* pattern = FcPatternCreate();
  if (!name.empty()) {
    const std::string family = Utf8FromWindows1252(name);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (character != 0) {
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
  }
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
    FcPatternGetInteger(match, FC_INDEX, 0, &font.index);
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    font.bold = weight >= FC_WEIGHT_DEMIBOLD;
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
  mask.top = ascent - slot->bitmap_top;
  mask.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  mask.bits.assign(static_cast<std::size_t>(mask.width * mask.height), 0);
  for (int y = 0; y < mask.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < mask.width; ++x) {
      const bool on = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
      mask.bits[static_cast<std::size_t>(y * mask.width + x)] = on ? 1 : 0;
    }
  }
}

bool Fits(const GlyphMask& mask, int fit_width) {
  return mask.width == 0 || (mask.left >= 0 && mask.left + mask.width <= fit_width);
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
  std::array<std::unique_ptr<GlyphMask>, 256> masks;
  std::map<std::pair<char32_t, int>, std::unique_ptr<GlyphMask>> characters;  // by fit width
  // Loads a glyph as one-bit outlines or pixels, emboldened where the font has no bold of its
  // own; narrowed by x_scale (16.16) first when it is below one. False when it cannot be drawn.
  bool Render(FT_UInt index, FT_Fixed x_scale = 0x10000) const;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

bool GlyphRasteriser::Face::Render(FT_UInt index, FT_Fixed x_scale) const {
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&slot->outline, strength);
  }
  if (x_scale < 0x10000 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Matrix narrower{x_scale, 0, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &narrower);
  }
  return FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
}

GlyphRasteriser::GlyphRasteriser(int dpi) : dpi_(dpi), library_(std::make_unique<Library>()) {}

GlyphRasteriser::~GlyphRasteriser() = default;

int GlyphRasteriser::PixelHeight(int points) const {
  return static_cast<int>(std::lround(static_cast<double>(points) * dpi_ / 72.0));
}

std::string GlyphRasteriser::FontFile(const std::string& font, bool bold) {
  return Resolve(font, bold).file;
}

GlyphRasteriser::Face& GlyphRasteriser::FaceFor(const FontKey& key) {
  auto& slot = faces_[key];
  if (!slot) {
    const ResolvedFont font = Resolve(key.name, key.bold);
    auto face = std::make_unique<Face>();
    if (FT_New_Face(library_->ft, font.file.c_str(), font.index, &face->face) != 0) {
      throw std::runtime_error("cannot open font file " + font.file);
    }
    const int px = std::max(1, key.pixel_height);
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(px));
    face->embolden = key.bold && !font.bold;
    // The cell's ascent as the system's text metrics give it: the font's Windows ascent, scaled.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2));
    if (os2 && face->face->units_per_EM > 0 && os2->usWinAscent > 0) {
      face->ascent = static_cast<int>(
          std::lround(static_cast<double>(os2->usWinAscent) * px / face->face->units_per_EM));
    } else {
      face->ascent = static_cast<int>((face->face->size->metrics.ascender + 32) >> 6);
    }
    slot = std::move(face);
  }
  last_key_ = key;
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
  if (mask) return *mask;
  mask = std::make_unique<GlyphMask>();
  const FT_UInt index = FT_Get_Char_Index(face.face, Windows1252CodePoint(code));
  if (face.Render(index)) TakeBitmap(face.face->glyph, face.ascent, *mask);
  return *mask;
}

GlyphRasteriser::Face& GlyphRasteriser::FaceWith(Face& base, const FontKey& key, char32_t code) {
  if (FT_Get_Char_Index(base.face, code) != 0) return base;
  const ResolvedFont font = Resolve(key.name, key.bold, code);
  auto& slot = fallbacks_[{font.file, font.index, key.bold, key.pixel_height}];
  if (!slot) {
    auto face = std::make_unique<Face>();
    if (FT_New_Face(library_->ft, font.file.c_str(), font.index, &face->face) != 0) return base;
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(std::max(1, key.pixel_height)));
    face->embolden = key.bold && !font.bold;
    face->ascent = base.ascent;  // on the font's baseline
    slot = std::move(face);
  }
  return FT_Get_Char_Index(slot->face, code) != 0 ? *slot : base;
}

const GlyphMask& GlyphRasteriser::CharacterGlyph(const std::string& font, bool bold, int points,
                                                 char32_t code, int fit_width) {
  const FontKey key{font, bold, PixelHeight(points)};
  Face& base = FaceFor(key);
  auto& mask = base.characters[{code, fit_width}];
  if (mask) return *mask;
  mask = std::make_unique<GlyphMask>();
  Face& face = FaceWith(base, key, code);
  const FT_UInt index = FT_Get_Char_Index(face.face, code);
  if (!face.Render(index)) return *mask;
  TakeBitmap(face.face->glyph, base.ascent, *mask);
  if (Fits(*mask, fit_width) || fit_width <= 0) return *mask;
  // Narrower until it fits: the first scale from the widths, then a little less while rounding
  // still leaves it a pixel too wide.
  FT_Fixed scale = FT_DivFix(fit_width, std::max(mask->width, 1));
  for (int attempt = 0; attempt < 8 && scale > 0; ++attempt) {
    if (!face.Render(index, scale)) break;
    TakeBitmap(face.face->glyph, base.ascent, *mask);
    if (mask->width <= fit_width) break;
    scale = scale * 15 / 16;
  }
  mask->left = 0;
  return *mask;
}

}  // namespace cirrel
