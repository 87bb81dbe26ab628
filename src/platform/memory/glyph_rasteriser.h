#pragma once

// Turns single-byte glyphs (Windows-1252) of a named font into one-bit masks with FreeType,
// finding the font through fontconfig; and the characters of a glyph set, each from the font or
// from fontconfig's fallback for it where the font has none, fitted together into a box. The
// memory and X11 canvases share it, so both draw the same pixels. Faces and masks are cached:
// each is rasterised once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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
  // A character of a glyph set (`set`: all its characters) fitted into a box of width x height:
  // the set's glyphs, each from the font or the fallback fontconfig gives for it, at the one pixel
  // height at which all their ink fits the box, on one baseline with their ink centred down the
  // box, each glyph's ink centred across it. left and top are from the box's top left corner.
  const GlyphMask& SetGlyph(const std::string& font, bool bold, int points, char32_t code,
                            std::u32string_view set, int width, int height);
  // Whether the font or some fallback face has a glyph for each of the characters.
  bool HasCharacters(const std::string& font, bool bold, int points,
                     std::u32string_view characters);
  // The file that a font name resolves to (for diagnostics and tests).
  std::string FontFile(const std::string& font, bool bold);

 private:
  struct Face;
  struct SetFit;
  struct FitKey {
    FontKey font;
    std::u32string set;
    int width = 0;
    int height = 0;
    friend auto operator<=>(const FitKey&, const FitKey&) = default;
  };
  Face& FaceFor(const FontKey& key);
  // The face that draws code for the font `base`: base itself when it has the character.
  Face& FaceWith(Face& base, const FontKey& key, char32_t code);
  // The set's glyphs at the key's pixel height, each from the face that draws it, with top from
  // the baseline.
  std::vector<std::pair<char32_t, GlyphMask>> SetGlyphs(const FontKey& key,
                                                        std::u32string_view set);
  SetFit& FitFor(const FitKey& key);

  int dpi_;
  struct Library;
  std::unique_ptr<Library> library_;
  std::map<FontKey, std::unique_ptr<Face>> faces_;
  // Fallback faces, by file and index, bold, pixel height.
  std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<Face>> fallbacks_;
  // The fallback fontconfig names for a character of a font (file and index), by font name, bold
  // and character.
  std::map<std::tuple<std::string, bool, char32_t>, std::pair<std::string, int>> resolved_;
  std::map<FitKey, std::unique_ptr<SetFit>> fits_;
  FitKey last_fit_key_;
  SetFit* last_fit_ = nullptr;
  GlyphMask no_glyph_;  // what a character outside the set draws: nothing
  // The last face used, since a run draws with one font.
  FontKey last_key_;
  Face* last_face_ = nullptr;
};

}  // namespace cirrel
