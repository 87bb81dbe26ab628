/*
 * Lists the family names of all fonts fontconfig reports, putting every family name of each font
 * into a std::set that drops repeats. Each fontconfig object is owned by a unique_ptr with its
 * matching destroy call, and a failed allocation or listing yields an empty list.
 */
#include "platform/x11/fltk/font_families.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

namespace cirrel::fltk {

namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

}  // namespace

std::vector<std::string> InstalledFontFamilies() {
  const std::unique_ptr<FcPattern, PatternFree> all(FcPatternCreate());
  const std::unique_ptr<FcObjectSet, ObjectSetFree> family(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!all || !family) return {};
  const std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, all.get(), family.get()));
  if (!fonts) return {};

  // A font may carry several family names (a style family beside its main one): each counts.
  std::set<std::string> names;
  // The names are copied into strings before the font set is destroyed on return.
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
         ++n) {
      names.insert(reinterpret_cast<const char*>(name));
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace cirrel::fltk
