#pragma once

// Turns single-byte glyphs (Windows-1252) of a named font into one-bit masks with FreeType,
// finding the font through fontconfig; and any Unicode character, from fontconfig's fallback for
// it where the font has none. The memory and X11 canvases share it, so both draw the same pixels.
// Faces and masks are cached: each is rasterised once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace cirrel {

struct GlyphMask {
  int width = 0;
  int height = 0;
  int left = 0;                    // from the pen position to the mask's first column
  int top = 0;                     // from the top of the character cell to the mask's first row
  int advance = 0;                 // pen movement in pixels
  std::vector<std::uint8_t> bits;  // width x height, 1 where the glyph sets the pixel
};

struct FontKey {
  std::string name;
  bool bold = false;
  int pixel_height = 0;
  friend auto operator<=>(const FontKey&, const FontKey&) = default;
};

class GlyphRasteriser {
 public:
  explicit GlyphRasteriser(int dpi = 96);
  GlyphRasteriser(const GlyphRasteriser&) = delete;
  GlyphRasteriser& operator=(const GlyphRasteriser&) = delete;
  ~GlyphRasteriser();

  int Dpi() const { return dpi_; }
  // Points to pixels: size x dpi / 72, rounded.
  int PixelHeight(int points) const;

  // Font names are family names in Windows-1252, as the settings store them.
  const GlyphMask& Glyph(const std::string& font, bool bold, int points, std::uint8_t code);
  // A Unicode character on the font's baseline, from the font or the fallback fontconfig gives
  // for it; when its pixels would reach left of the pen or fit_width past it, it is narrowed to
  // start at the pen and end inside fit_width.
  const GlyphMask& CharacterGlyph(const std::string& font, bool bold, int points, char32_t code,
                                  int fit_width);
  // The file that a font name resolves to (for diagnostics and tests).
  std::string FontFile(const std::string& font, bool bold);

 private:
  struct Face;
  Face& FaceFor(const FontKey& key);
  // The face that draws code for the font `base`: base itself when it has the character.
  Face& FaceWith(Face& base, const FontKey& key, char32_t code);

  int dpi_;
  struct Library;
  std::unique_ptr<Library> library_;
  std::map<FontKey, std::unique_ptr<Face>> faces_;
  // Fallback faces, by file and index, bold, pixel height.
  std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<Face>> fallbacks_;
  // The last face used, since a run draws with one font.
  FontKey last_key_;
  Face* last_face_ = nullptr;
};

}  // namespace cirrel
