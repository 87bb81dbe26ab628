/*
 * Draws on GDI device contexts. DibSurface keeps a DIB section selected into its own memory DC and
 * keeps the overlapping old pixels when it resizes. GdiCanvas paints rectangles, copies, bitmaps
 * and text on whatever DC it holds. Text goes through CurrentFont, which caches one HFONT per
 * face, weight and pixel height. Glyph drawing runs FaceFor (the face that has a character, cached
 * per font name), then FitFor (the height and per-character pen offsets that fit a set into a box,
 * cached per box and font), then DrawWide. Mirrored copies go through a scratch DibSurface whose
 * rows are reversed in memory.
 */
#include "platform/win32/gdi_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cirrel::win32 {

namespace {

constexpr UINT kGlyphCodePage = 1252;  // glyph bytes 128-255 are Windows-1252 characters

// Faces with half-width katakana that Windows systems have, and free ones a user may install;
// the first of them that is installed and has a character draws it where the chosen font has
// none.
constexpr const char* kFallbackFaces[] = {"MS Gothic",    "Yu Gothic", "Meiryo",
                                          "MS UI Gothic", "VL Gothic", "IPAGothic"};

// A BITMAPINFOHEADER followed by a two-entry colour table, the layout BITMAPINFO needs for a 1-bit
// DIB; entry 0 stays zeroed, so bit 0 is black.
struct MonochromeInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
};

// Throws std::runtime_error when CreateDIBSection fails, so callers never receive an empty handle;
// bits receives the pixel memory's address.
GdiObject<HBITMAP> NewDib(HDC dc, int width, int height, bool monochrome, void** bits) {
  MonochromeInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = monochrome ? 1 : 32;
  info.header.biCompression = BI_RGB;
  // Bit value 1 in a monochrome surface is white.
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  GdiObject<HBITMAP> bitmap(::CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info),
                                               DIB_RGB_COLORS, bits, nullptr, 0));
  if (!bitmap) throw std::runtime_error("Out of system resources");
  return bitmap;
}

// A character as UTF-16: one unit, or a surrogate pair past the first plane.
std::wstring WideText(char32_t code) {
  // Beyond the first plane the code is split into two 10-bit halves, for example 0x1F600: v =
  // 0xF600, giving 0xD83D and 0xDE00.
  if (code < 0x10000) return std::wstring(1, static_cast<wchar_t>(code));
  const char32_t v = code - 0x10000;
  return {static_cast<wchar_t>(0xD800 + (v >> 10)), static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
}

}  // namespace

// Falls back to 96 when GetDeviceCaps reports no positive value.
int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The memory DC is created with no reference device, and failure throws so dc_ is never null
// afterwards.
DibSurface::DibSurface() : dc_(::CreateCompatibleDC(nullptr)) {
  if (!dc_) throw std::runtime_error("Out of system resources");
}

// Reselects the DC's original bitmap before the members are destroyed (bitmap_ before dc_),
// because GDI does not delete a bitmap still selected into a DC.
DibSurface::~DibSurface() {
  if (original_bitmap_ != nullptr) ::SelectObject(dc_.get(), original_bitmap_);
}

// Negative sizes are clamped to 0; a zero width or height leaves the surface with no bitmap and
// bits_ null.
void DibSurface::Resize(int width, int height, bool monochrome) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size and depth keeps the existing pixels and bitmap untouched.
  if (width == width_ && height == height_ && monochrome == monochrome_) return;
  GdiObject<HBITMAP> bitmap;
  void* bits = nullptr;
  if (width > 0 && height > 0) {
    bitmap = NewDib(dc_.get(), width, height, monochrome, &bits);
    if (bitmap_) {
      // A second DC is needed because dc_ still holds the old bitmap as the copy's source.
      const MemoryDc copy(::CreateCompatibleDC(dc_.get()));
      // Only the overlap is copied: for an old size of 100x50 and a new size of 80x60, the
      // top-left 80x50 block moves across.
      const Selection into(copy.get(), bitmap.get());
      ::BitBlt(copy.get(), 0, 0, std::min(width, width_), std::min(height, height_), dc_.get(), 0,
               0, kSourceCopy);
    }
  }
  if (bitmap) {
    const HGDIOBJ displaced = ::SelectObject(dc_.get(), bitmap.get());
    // Only the first selection displaces the DC's own bitmap, which is kept for the destructor;
    // later selections displace the old bitmap_, which the assignment below then deletes.
    if (!bitmap_) original_bitmap_ = displaced;
  } else if (bitmap_) {
    ::SelectObject(dc_.get(), original_bitmap_);
    original_bitmap_ = nullptr;
  }
  // The old bitmap is freed here, after it has been deselected above.
  bitmap_ = std::move(bitmap);
  bits_ = bits;
  width_ = width;
  height_ = height;
  monochrome_ = monochrome;
}

// Returns null for a monochrome or empty surface. 32-bit rows have no padding, so row y starts y *
// width_ pixels in; for example, width 80 and y 3 give offset 240. y must lie in [0, Height()).
std::uint32_t* DibSurface::Row(int y) const {
  if (bits_ == nullptr || monochrome_) return nullptr;
  return static_cast<std::uint32_t*>(bits_) + static_cast<std::ptrdiff_t>(y) * width_;
}

// DC_PEN and DC_BRUSH take their colours from SetDCPenColor and SetDCBrushColor, so no pen or
// brush object is made per call. A clear style selects the null stock object instead, and the
// Selections restore the previous objects at scope end.
void GdiCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  const bool clear_pen = Pen.Style == PenStyle::kClear;
  const bool clear_brush = Brush.Style == BrushStyle::kClear;
  ::SetDCPenColor(dc_, Pen.Color);
  ::SetDCBrushColor(dc_, Brush.Color);
  const Selection pen(dc_, ::GetStockObject(clear_pen ? NULL_PEN : DC_PEN));
  const Selection brush(dc_, ::GetStockObject(clear_brush ? NULL_BRUSH : DC_BRUSH));
  ::Rectangle(dc_, x1, y1, x2, y2);
}

// A clear brush paints nothing.
void GdiCanvas::FillRect(const Rect& rect) {
  if (Brush.Style == BrushStyle::kClear) return;
  ::SetDCBrushColor(dc_, Brush.Color);
  const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  ::FillRect(dc_, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// The source must be a GdiCanvas; otherwise the reference dynamic_cast throws std::bad_cast.
void GdiCanvas::CopyRect(const Rect& dest, PaintCanvas& source, const Rect& src) {
  const HDC from = dynamic_cast<GdiCanvas&>(source).Dc();
  const int width = dest.Right - dest.Left;
  const int height = dest.Bottom - dest.Top;
  const int src_width = src.Right - src.Left;
  const int src_height = src.Bottom - src.Top;
  // A destination whose Left exceeds its Right means a horizontal mirror, for example Left 100 and
  // Right 20.
  if (width < 0) {
    CopyMirrored(dest, from, src);
  } else if (width == src_width && height == src_height) {
    // GDI reads the whole source first when both rectangles lie on one surface.
    ::BitBlt(dc_, dest.Left, dest.Top, width, height, from, src.Left, src.Top, CopyMode);
  } else {
    ::SetStretchBltMode(dc_, COLORONCOLOR);
    ::StretchBlt(dc_, dest.Left, dest.Top, width, height, from, src.Left, src.Top, src_width,
                 src_height, CopyMode);
  }
}

// Source column i lands in destination column dest.Left - 1 - i: the source is copied into the
// scratch surface, turned round in memory, and copied onto [dest.Right, dest.Left).
void GdiCanvas::CopyMirrored(const Rect& dest, HDC source, const Rect& src) {
  // For Left 100 and Right 20, width is 80 and the image lands on columns 20 to 99.
  const int width = dest.Left - dest.Right;
  const int height = dest.Bottom - dest.Top;
  if (width <= 0 || height <= 0) return;
  // The scratch surface is made on first use and only grows, so later mirrors of a size already
  // seen reuse it.
  if (!scratch_) scratch_ = std::make_unique<DibSurface>();
  if (scratch_->Width() < width || scratch_->Height() < height) {
    scratch_->Resize(std::max(width, scratch_->Width()), std::max(height, scratch_->Height()),
                     false);
  }
  // The source is stretched to exactly width x height in the scratch surface, so only its top-left
  // block holds the image.
  const HDC scratch = scratch_->Dc();
  ::SetStretchBltMode(scratch, COLORONCOLOR);
  ::StretchBlt(scratch, 0, 0, width, height, source, src.Left, src.Top, src.Right - src.Left,
               src.Bottom - src.Top, kSourceCopy);
  ::GdiFlush();
  // GdiFlush above makes GDI finish writing the DIB before its memory is read; each row's first
  // width pixels are then reversed in place.
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = scratch_->Row(y);
    std::reverse(row, row + width);
  }
  ::BitBlt(dc_, dest.Right, dest.Top, width, height, scratch, 0, 0, CopyMode);
}

// The bitmap must be a DibBitmap. The whole surface is copied with kSourceCopy whatever CopyMode
// holds, and an empty surface draws nothing.
void GdiCanvas::Draw(int x, int y, CanvasBitmap& bitmap) {
  const auto& dib = dynamic_cast<DibBitmap&>(bitmap).Surface();
  if (dib.Width() == 0 || dib.Height() == 0) return;
  ::BitBlt(dc_, x, y, dib.Width(), dib.Height(), dib.Dc(), 0, 0, kSourceCopy);
}

HFONT GdiCanvas::CurrentFont(const std::string& face, int pixels) {
  const std::string& name = face.empty() ? Font.Name : face;
  // Points to pixels: 12 pt at 96 dpi gives MulDiv(12, 96, 72) = 16.
  if (pixels <= 0) pixels = ::MulDiv(Font.Size, dpi_, 72);
  // Linear search; the key is face, weight and pixel height, so point sizes that round to one
  // height share a font.
  for (const MadeFont& made : fonts_) {
    if (made.face == name && made.bold == Font.Bold && made.pixels == pixels) {
      return made.handle.get();
    }
  }
  LOGFONTA spec{};
  // A negative height asks GDI for this character height, not this cell height.
  spec.lfHeight = -pixels;
  // A face without a bold of its own is emboldened by GDI.
  spec.lfWeight = Font.Bold ? FW_BOLD : FW_NORMAL;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfOutPrecision = OUT_DEFAULT_PRECIS;
  spec.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  spec.lfQuality = NONANTIALIASED_QUALITY;
  spec.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // At most 31 characters are copied, and the zeroed spec keeps the name terminated.
  name.copy(spec.lfFaceName, LF_FACESIZE - 1);
  // The canvas owns every font it makes for its whole life; moving the owners when the vector
  // grows leaves the handle values valid.
  fonts_.push_back(
      MadeFont{name, Font.Bold, pixels, GdiObject<HFONT>(::CreateFontIndirectA(&spec))});
  return fonts_.back().handle.get();
}

bool GdiCanvas::FaceHas(const std::string& face, const std::wstring& text) {
  // GetTextFaceA reports the face GDI actually matched, so a different name, compared without
  // case, means the requested face is not installed.
  const Selection font(dc_, CurrentFont(face));
  // An empty face skips that check, so Font's own face always counts as installed.
  if (!face.empty()) {
    char chosen[LF_FACESIZE] = {};
    ::GetTextFaceA(dc_, LF_FACESIZE, chosen);
    if (_stricmp(chosen, face.c_str()) != 0) return false;  // not installed: a stand-in
  }
  // GGI_MARK_NONEXISTING_GLYPHS writes 0xFFFF for each character the face lacks.
  std::vector<WORD> glyphs(text.size());
  if (::GetGlyphIndicesW(dc_, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return false;
  }
  return std::find(glyphs.begin(), glyphs.end(), WORD{0xFFFF}) == glyphs.end();
}

const GdiCanvas::FoundFace& GdiCanvas::FaceFor(char32_t code) {
  // The cache key includes Font.Name, so changing the font looks each character up again.
  const auto key = std::pair{Font.Name, code};
  if (const auto known = faces_.find(key); known != faces_.end()) return known->second;
  FoundFace found;
  const std::wstring text = WideText(code);
  // Font's own face is tried first; the fallback faces are tried in order only when it lacks the
  // character, and the first that has it wins.
  found.found = FaceHas({}, text);
  for (const char* face : kFallbackFaces) {
    if (found.found) break;
    if (FaceHas(face, text)) found = FoundFace{face, true};
  }
  // When no face has the character, face stays empty and found stays false, so drawing uses Font's
  // own. std::map references stay valid across later insertions.
  return faces_[key] = found;
}

// The set's ink, each character from its face, is measured at the font's height and at the
// height scaled from that to the box, then a pixel smaller at a time while it is still too large.
const GdiCanvas::SetFit& GdiCanvas::FitFor(std::u32string_view set, int width, int height) {
  // Cache hit only when box size, font name, point size, weight and set all match.
  for (const SetFit& fit : fits_) {
    if (fit.width == width && fit.height == height && fit.size == Font.Size &&
        fit.bold == Font.Bold && fit.font == Font.Name && fit.set == set) {
      return fit;
    }
  }
  // The widest black box, the tallest ink above the baseline and the deepest ink below it, over
  // the whole set.
  struct Ink {
    int width = 0;
    int above = 0;
    int below = 0;
  };
  // Cleared by each measure, so the placements below use the metrics of the last size measured.
  std::map<char32_t, GLYPHMETRICS> metrics;
  const auto measure = [&](int pixels) {
    Ink ink;
    metrics.clear();
    for (const char32_t code : set) {
      const std::wstring text = WideText(code);
      const Selection font(dc_, CurrentFont(FaceFor(code).face, pixels));
      WORD index = 0;
      GLYPHMETRICS glyph{};
      // MAT2 entries are FIXED values {fract, value}, so {0, 1} is 1.0 and this matrix is the
      // identity.
      const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
      // A character whose index or outline cannot be read adds no ink and gets no placement, so
      // GlyphOut later draws nothing for it.
      if (::GetGlyphIndicesW(dc_, text.c_str(), static_cast<int>(text.size()), &index, 0) ==
              GDI_ERROR ||
          ::GetGlyphOutlineW(dc_, index, GGO_METRICS | GGO_GLYPH_INDEX, &glyph, 0, nullptr,
                             &identity) == GDI_ERROR) {
        continue;
      }
      metrics[code] = glyph;
      const int box_width = static_cast<int>(glyph.gmBlackBoxX);
      const int box_height = static_cast<int>(glyph.gmBlackBoxY);
      ink.width = std::max(ink.width, box_width);
      ink.above = std::max(ink.above, static_cast<int>(glyph.gmptGlyphOrigin.y));
      // Ink below the baseline is the box height minus the origin's height; for example, a
      // 14-pixel box with origin y 10 reaches 4 below.
      ink.below = std::max(ink.below, box_height - static_cast<int>(glyph.gmptGlyphOrigin.y));
    }
    return ink;
  };
  const auto fits = [&](const Ink& ink) {
    return ink.width <= width && ink.above + ink.below <= height;
  };
  // Example: 12 pt at 96 dpi measures at 16 px. Ink 10 wide and 15 tall in a 20x30 box scales by
  // min(2.0, 2.0) to a first try of 32 px, which is measured again and then shrunk a pixel at a
  // time until it fits.
  int pixels = std::max(1, ::MulDiv(Font.Size, dpi_, 72));
  Ink ink = measure(pixels);
  // When nothing could be measured, the set keeps the point size.
  if (ink.width > 0 && ink.above + ink.below > 0) {
    const double scale = std::min(static_cast<double>(width) / ink.width,
                                  static_cast<double>(height) / (ink.above + ink.below));
    const int first = std::max(1, static_cast<int>(pixels * scale));
    if (first != pixels) ink = measure(pixels = first);
    // Stops at 1 px even if the ink is still too large.
    while (!fits(ink) && pixels > 1)
      ink = measure(--pixels);
  }
  SetFit fit{Font.Name, Font.Bold, Font.Size, std::u32string(set), width, height, pixels, {}};
  // Centres the ink vertically: height 30 with ink 22 above and 6 below gives (30 - 28) / 2 + 22 =
  // 23.
  const int baseline = (height - (ink.above + ink.below)) / 2 + ink.above;
  for (const auto& [code, glyph] : metrics) {
    // Centres each black box horizontally. Subtracting the origin's x turns the box position into
    // a pen position: width 20, box 12 and origin x 1 give left 4 and x 3.
    const int left = (width - static_cast<int>(glyph.gmBlackBoxX)) / 2;
    fit.placed[code] = Placed{FaceFor(code).face, left - glyph.gmptGlyphOrigin.x, baseline};
  }
  fits_.push_back(std::move(fit));
  return fits_.back();
}

// Alignment, colours and background mode are set on each call because other drawing on the DC may
// have changed them; TA_NOUPDATECP makes TextOutW use x and y, not the current position.
void GdiCanvas::DrawWide(int x, int y, const std::wstring& text, HFONT font, UINT align) {
  const Selection selected(dc_, font);
  ::SetTextAlign(dc_, TA_LEFT | align | TA_NOUPDATECP);
  ::SetTextColor(dc_, Font.Color);
  ::SetBkColor(dc_, Brush.Color);
  ::SetBkMode(dc_, Brush.Style == BrushStyle::kClear ? TRANSPARENT : OPAQUE);
  ::TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

// Each byte becomes one UTF-16 unit in this code page, so a buffer of text.size() units is enough.
void GdiCanvas::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  const int size = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(kGlyphCodePage, 0, text.data(), size, wide.data(), size);
  // A failed conversion returns 0, which leaves an empty string to draw.
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  DrawWide(x, y, wide, CurrentFont());
}

// A character the font lacks comes from the first installed fallback face that has it, else from
// the font itself (GDI's font linking then finds what the system links to it). The set's glyphs
// are drawn at the height that fits them all into the box, on their baseline.
void GdiCanvas::GlyphOut(const Rect& box, char32_t code, std::u32string_view set) {
  const int width = box.Right - box.Left;
  const int height = box.Bottom - box.Top;
  // An empty box or empty set draws nothing, as does a code missing from the fitted set.
  if (width <= 0 || height <= 0 || set.empty()) return;
  const SetFit& fit = FitFor(set, width, height);
  const auto placed = fit.placed.find(code);
  if (placed == fit.placed.end()) return;
  const Placed& at = placed->second;
  // at.y is the baseline's offset from the box top, hence TA_BASELINE.
  DrawWide(box.Left + at.x, box.Top + at.y, WideText(code), CurrentFont(at.face, fit.pixels),
           TA_BASELINE);
}

// An empty string returns true. The first character no face has returns false, and the notice is
// printed at most once per canvas.
bool GdiCanvas::HasGlyphs(std::u32string_view characters) {
  for (const char32_t code : characters) {
    if (FaceFor(code).found) continue;
    if (!told_missing_glyphs_) {
      std::fputs(
          "cirrel: no installed font has the glyph set's characters, so the rain shows the "
          "font's own glyphs; install a font that has them (such as MS Gothic or VL Gothic)\n",
          stderr);
      told_missing_glyphs_ = true;
    }
    return false;
  }
  return true;
}

}  // namespace cirrel::win32
