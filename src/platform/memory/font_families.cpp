#include "platform/memory/font_families.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace cirrel {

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

// Where fonts-wine installs Wine's own fonts.
constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";

// Names people and stored settings use that fontconfig may map onto an installed look-alike.
constexpr std::array<const char*, 7> kFamiliarNames = {
    "Courier New", "Arial", "Tahoma", "Times New Roman", "Verdana", "Lucida Console", "Helvetica"};

// The file fontconfig picks for a family name.
std::string MatchedFile(const char* family) {
  const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(file);
}

}  // namespace

void AddProgramFontFolders() {
  // fontconfig's set is the process's own; adding a folder twice would list its fonts twice.
  static std::once_flag added;
  std::call_once(added, [] {
    std::error_code error;
    if (!std::filesystem::is_directory(kWineFontFolder, error)) return;
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(kWineFontFolder));
  });
}

std::vector<std::string> InstalledFontFamilies() {
  AddProgramFontFolders();
  const std::unique_ptr<FcPattern, PatternFree> all(FcPatternCreate());
  const std::unique_ptr<FcObjectSet, ObjectSetFree> family(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!all || !family) return {};
  const std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, all.get(), family.get()));
  if (!fonts) return {};

  // A font may carry several family names (a style family beside its main one): each counts.
  std::set<std::string> names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
         ++n) {
      names.insert(reinterpret_cast<const char*>(name));
    }
  }
  // A familiar name counts when fontconfig gives it a face of its own choosing rather than the
  // fallback any unknown name gets.
  const std::string fallback = MatchedFile("cirrel-no-such-family");
  for (const char* familiar : kFamiliarNames) {
    const std::string file = MatchedFile(familiar);
    if (!file.empty() && file != fallback) names.insert(familiar);
  }
  return {names.begin(), names.end()};
}

}  // namespace cirrel
