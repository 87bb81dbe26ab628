#include "platform/memory/glyph_rasteriser.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cmath>
#include <stdexcept>

#include "platform/memory/font_families.h"
#include "platform/shown_text.h"
#include "platform/windows_1252.h"

namespace cirrel {

namespace {

struct ResolvedFont {
  std::string file;
  int index = 0;
  bool bold = false;
};

// The face fontconfig picks for a family name stored in Windows-1252.
ResolvedFont Resolve(const std::string& name, bool bold) {
  AddProgramFontFolders();
  FcPattern* pattern = FcPatternCreate();
  if (!name.empty()) {
    const std::string family = Utf8FromWindows1252(name);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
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
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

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
  if (FT_Load_Glyph(face.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return *mask;
  FT_GlyphSlot slot = face.face->glyph;
  if (face.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    const FT_Pos strength =
        FT_MulFix(face.face->units_per_EM, face.face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&slot->outline, strength);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return *mask;
  const FT_Bitmap& bitmap = slot->bitmap;
  mask->width = static_cast<int>(bitmap.width);
  mask->height = static_cast<int>(bitmap.rows);
  mask->left = slot->bitmap_left;
  mask->top = face.ascent - slot->bitmap_top;
  mask->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  mask->bits.assign(static_cast<std::size_t>(mask->width * mask->height), 0);
  for (int y = 0; y < mask->height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < mask->width; ++x) {
      const bool on = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
      mask->bits[static_cast<std::size_t>(y * mask->width + x)] = on ? 1 : 0;
    }
  }
  return *mask;
}

}  // namespace cirrel
