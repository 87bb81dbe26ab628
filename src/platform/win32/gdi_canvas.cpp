#include "platform/win32/gdi_canvas.h"

#include <algorithm>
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

struct MonochromeInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
};

GdiObject<HBITMAP> NewDib(HDC dc, int width, int height, bool monochrome, void** bits) {
  MonochromeInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = monochrome ? 1 : 32;
  info.header.biCompression = BI_RGB;
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  GdiObject<HBITMAP> bitmap(::CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info),
                                               DIB_RGB_COLORS, bits, nullptr, 0));
  if (!bitmap) throw std::runtime_error("Out of system resources");
  return bitmap;
}

// A character as UTF-16: one unit, or a surrogate pair past the first plane.
std::wstring WideText(char32_t code) {
  if (code < 0x10000) return std::wstring(1, static_cast<wchar_t>(code));
  const char32_t v = code - 0x10000;
  return {static_cast<wchar_t>(0xD800 + (v >> 10)), static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
}

}  // namespace

int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

DibSurface::DibSurface() : dc_(::CreateCompatibleDC(nullptr)) {
  if (!dc_) throw std::runtime_error("Out of system resources");
}

DibSurface::~DibSurface() {
  if (original_bitmap_ != nullptr) ::SelectObject(dc_.get(), original_bitmap_);
}

void DibSurface::Resize(int width, int height, bool monochrome) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_ && monochrome == monochrome_) return;
  GdiObject<HBITMAP> bitmap;
  void* bits = nullptr;
  if (width > 0 && height > 0) {
    bitmap = NewDib(dc_.get(), width, height, monochrome, &bits);
    if (bitmap_) {
      const MemoryDc copy(::CreateCompatibleDC(dc_.get()));
      const Selection into(copy.get(), bitmap.get());
      ::BitBlt(copy.get(), 0, 0, std::min(width, width_), std::min(height, height_), dc_.get(), 0,
               0, SRCCOPY);
    }
  }
  if (bitmap) {
    const HGDIOBJ displaced = ::SelectObject(dc_.get(), bitmap.get());
    if (!bitmap_) original_bitmap_ = displaced;
  } else if (bitmap_) {
    ::SelectObject(dc_.get(), original_bitmap_);
    original_bitmap_ = nullptr;
  }
  bitmap_ = std::move(bitmap);
  bits_ = bits;
  width_ = width;
  height_ = height;
  monochrome_ = monochrome;
}

std::uint32_t* DibSurface::Row(int y) const {
  if (bits_ == nullptr || monochrome_) return nullptr;
  return static_cast<std::uint32_t*>(bits_) + static_cast<std::ptrdiff_t>(y) * width_;
}

void GdiCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  const bool clear_pen = Pen.Style == TPenStyle::psClear;
  const bool clear_brush = Brush.Style == TBrushStyle::bsClear;
  ::SetDCPenColor(dc_, Pen.Color);
  ::SetDCBrushColor(dc_, Brush.Color);
  const Selection pen(dc_, ::GetStockObject(clear_pen ? NULL_PEN : DC_PEN));
  const Selection brush(dc_, ::GetStockObject(clear_brush ? NULL_BRUSH : DC_BRUSH));
  ::Rectangle(dc_, x1, y1, x2, y2);
}

void GdiCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::bsClear) return;
  ::SetDCBrushColor(dc_, Brush.Color);
  const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  ::FillRect(dc_, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void GdiCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
  const HDC from = dynamic_cast<GdiCanvas&>(source).Dc();
  const int width = dest.Right - dest.Left;
  const int height = dest.Bottom - dest.Top;
  const int src_width = src.Right - src.Left;
  const int src_height = src.Bottom - src.Top;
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
void GdiCanvas::CopyMirrored(const TRect& dest, HDC source, const TRect& src) {
  const int width = dest.Left - dest.Right;
  const int height = dest.Bottom - dest.Top;
  if (width <= 0 || height <= 0) return;
  if (!scratch_) scratch_ = std::make_unique<DibSurface>();
  if (scratch_->Width() < width || scratch_->Height() < height) {
    scratch_->Resize(std::max(width, scratch_->Width()), std::max(height, scratch_->Height()),
                     false);
  }
  const HDC scratch = scratch_->Dc();
  ::SetStretchBltMode(scratch, COLORONCOLOR);
  ::StretchBlt(scratch, 0, 0, width, height, source, src.Left, src.Top, src.Right - src.Left,
               src.Bottom - src.Top, SRCCOPY);
  ::GdiFlush();
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = scratch_->Row(y);
    std::reverse(row, row + width);
  }
  ::BitBlt(dc_, dest.Right, dest.Top, width, height, scratch, 0, 0, CopyMode);
}

void GdiCanvas::Draw(int x, int y, TBitmap& bitmap) {
  const auto& dib = dynamic_cast<DibBitmap&>(bitmap).Surface();
  if (dib.Width() == 0 || dib.Height() == 0) return;
  ::BitBlt(dc_, x, y, dib.Width(), dib.Height(), dib.Dc(), 0, 0, SRCCOPY);
}

HFONT GdiCanvas::CurrentFont(const std::string& face, int width) {
  const std::string& name = face.empty() ? Font.Name : face;
  for (const MadeFont& made : fonts_) {
    if (made.face == name && made.bold == Font.Bold && made.size == Font.Size &&
        made.width == width) {
      return made.handle.get();
    }
  }
  LOGFONTA spec{};
  spec.lfHeight = -::MulDiv(Font.Size, dpi_, 72);
  spec.lfWidth = width;
  spec.lfWeight = Font.Bold ? FW_BOLD : FW_NORMAL;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfOutPrecision = OUT_DEFAULT_PRECIS;
  spec.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  spec.lfQuality = NONANTIALIASED_QUALITY;
  spec.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  name.copy(spec.lfFaceName, LF_FACESIZE - 1);
  fonts_.push_back(
      MadeFont{name, Font.Bold, Font.Size, width, GdiObject<HFONT>(::CreateFontIndirectA(&spec))});
  return fonts_.back().handle.get();
}

const std::string& GdiCanvas::FaceFor(char32_t code, const std::wstring& text) {
  const auto key = std::pair{Font.Name, code};
  if (const auto known = faces_.find(key); known != faces_.end()) return known->second;
  std::string& found = faces_[key];
  const auto has_glyphs = [&](const std::string& face) {
    const Selection font(dc_, CurrentFont(face));
    if (!face.empty()) {
      char chosen[LF_FACESIZE] = {};
      ::GetTextFaceA(dc_, LF_FACESIZE, chosen);
      if (_stricmp(chosen, face.c_str()) != 0) return false;  // not installed: a stand-in
    }
    std::vector<WORD> glyphs(text.size());
    if (::GetGlyphIndicesW(dc_, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                           GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
      return false;
    }
    return std::find(glyphs.begin(), glyphs.end(), WORD{0xFFFF}) == glyphs.end();
  };
  if (has_glyphs({})) return found;
  for (const char* face : kFallbackFaces) {
    if (has_glyphs(face)) {
      found = face;
      break;
    }
  }
  return found;
}

void GdiCanvas::DrawWide(int x, int y, const std::wstring& text, HFONT font) {
  const Selection selected(dc_, font);
  ::SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ::SetTextColor(dc_, Font.Color);
  ::SetBkColor(dc_, Brush.Color);
  ::SetBkMode(dc_, Brush.Style == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
  ::TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

void GdiCanvas::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  const int size = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(kGlyphCodePage, 0, text.data(), size, wide.data(), size);
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  DrawWide(x, y, wide, CurrentFont());
}

// A character the font lacks comes from the first installed fallback face that has it, else from
// the font itself (GDI's font linking then finds what the system links to it). A glyph whose
// advance is wider than fit_width is drawn from its face narrowed by that much.
void GdiCanvas::GlyphOut(int x, int y, char32_t code, int fit_width) {
  const std::wstring text = WideText(code);
  const std::string face = FaceFor(code, text);
  int width = 0;
  {
    const Selection font(dc_, CurrentFont(face));
    SIZE extent{};
    TEXTMETRICW metrics{};
    if (::GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &extent) &&
        extent.cx > fit_width && fit_width > 0 && ::GetTextMetricsW(dc_, &metrics)) {
      width = std::max(1, ::MulDiv(metrics.tmAveCharWidth, fit_width, extent.cx));
    }
  }
  DrawWide(x, y, text, CurrentFont(face, width));
}

}  // namespace cirrel::win32
