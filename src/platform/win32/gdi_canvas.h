#pragma once

// The canvas on GDI: a window's device context or a DIB section's memory DC. Rectangles use the
// null pen for a clear pen, text a font without anti-aliasing at the screen's dpi.

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/win32/handles.h"

namespace cirrel::win32 {

// The screen's pixels per inch, as fonts are scaled by.
int ScreenDpi();

// A DIB section selected into a memory DC of its own: 32 bits per pixel, top-down, so its
// pixels can also be reached in memory; or 1 bit per pixel, black and white, when monochrome.
class DibSurface {
 public:
  DibSurface();
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;
  ~DibSurface();

  // New pixels are black; the pixels of the old size that still fit stay where they were.
  void Resize(int width, int height, bool monochrome);
  HDC Dc() const { return dc_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Monochrome() const { return monochrome_; }
  // Row y of a colour surface, 0x00RRGGBB per pixel; call GdiFlush before reading it.
  std::uint32_t* Row(int y) const;

 private:
  MemoryDc dc_;
  HGDIOBJ original_bitmap_ = nullptr;
  GdiObject<HBITMAP> bitmap_;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool monochrome_ = false;
};

class GdiCanvas : public PaintCanvas {
 public:
  explicit GdiCanvas(int dpi, HDC dc = nullptr) : dpi_(dpi), dc_(dc) {}

  // The device context drawn on; a window's canvas gets it once the window exists.
  void Attach(HDC dc) { dc_ = dc; }
  HDC Dc() const { return dc_; }

  void Rectangle(int x1, int y1, int x2, int y2) override;
  void FillRect(const Rect& rect) override;
  void CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) override;
  void Draw(int x, int y, CanvasBitmap& bitmap) override;
  void TextOut(int x, int y, std::string_view text) override;
  void GlyphOut(const Rect& box, char32_t code, std::u32string_view set) override;
  bool HasGlyphs(std::u32string_view characters) override;

 private:
  // Where a glyph set's character goes in its box: the face that draws it, and its pen position
  // from the box's left edge and from its top (on the baseline).
  struct Placed {
    std::string face;
    int x = 0;
    int y = 0;
  };
  struct SetFit {
    std::string font;
    bool bold = false;
    int size = 0;
    std::u32string set;
    int width = 0;
    int height = 0;
    int pixels = 0;  // the character height the set is drawn at
    std::map<char32_t, Placed> placed;
  };
  struct FoundFace {
    std::string face;    // empty: Font's own
    bool found = false;  // some face has the character
  };

  // Font's weight in a face (Font's own when empty), at a character height in pixels (Font's
  // size when 0).
  HFONT CurrentFont(const std::string& face = {}, int pixels = 0);
  // Whether the face (Font's own when empty) is installed and has a glyph for each character.
  bool FaceHas(const std::string& face, const std::wstring& text);
  // The face that draws the character: Font's own when it has it, else an installed face that
  // does, else Font's own again (for the system's font linking).
  const FoundFace& FaceFor(char32_t code);
  const SetFit& FitFor(std::u32string_view set, int width, int height);
  void DrawWide(int x, int y, const std::wstring& text, HFONT font, UINT align = TA_TOP);
  void CopyMirrored(const Rect& dest, HDC source, const Rect& src);

  int dpi_;
  HDC dc_;
  // The fonts made so far, by face, weight and character height: a run draws with a few.
  struct MadeFont {
    std::string face;
    bool bold;
    int pixels;
    GdiObject<HFONT> handle;
  };
  std::vector<MadeFont> fonts_;
  // The face found for a character of a font, by the font's name and the character.
  std::map<std::pair<std::string, char32_t>, FoundFace> faces_;
  std::vector<SetFit> fits_;
  bool told_missing_glyphs_ = false;
  std::unique_ptr<DibSurface> scratch_;
};

class DibBitmap : public CanvasBitmap {
 public:
  explicit DibBitmap(int dpi) : canvas_(dpi, surface_.Dc()) {}

  PaintCanvas& Canvas() override { return canvas_; }
  int Width() const override { return surface_.Width(); }
  int Height() const override { return surface_.Height(); }
  void SetWidth(int width) override { surface_.Resize(width, Height(), surface_.Monochrome()); }
  void SetHeight(int height) override { surface_.Resize(Width(), height, surface_.Monochrome()); }
  void SetMonochrome(bool monochrome) override { surface_.Resize(Width(), Height(), monochrome); }

  const DibSurface& Surface() const { return surface_; }

 private:
  DibSurface surface_;
  GdiCanvas canvas_;
};

}  // namespace cirrel::win32
