/*
 * Lists installed font families by GDI enumeration on the screen's device context: the callback
 * gets the result vector through its LPARAM and appends each face name once, skipping vertical "@"
 * faces, keeping first-seen order.
 */
#include "platform/win32/font_families.h"

#include <algorithm>

#include "platform/win32/windows_api.h"

namespace cirrel::win32 {

namespace {

int CALLBACK CollectFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM names) {
  auto& list = *reinterpret_cast<std::vector<std::string>*>(names);
  const std::string name = font->lfFaceName;
  if (!name.empty() && name[0] != '@' && std::find(list.begin(), list.end(), name) == list.end()) {
    list.push_back(name);
  }
  // A nonzero return keeps the enumeration going through every family.
  return 1;
}

}  // namespace

std::vector<std::string> InstalledFontFamilies() {
  std::vector<std::string> names;
  LOGFONTA all{};
  all.lfCharSet = DEFAULT_CHARSET;  // with an empty face name: one entry per family and script
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExA(screen, &all, &CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
  ::ReleaseDC(nullptr, screen);
  return names;
}

}  // namespace cirrel::win32
