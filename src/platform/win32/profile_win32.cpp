#include "platform/win32/profile_win32.h"

#include "platform/win32/windows_api.h"

#include <cstring>
#include <vector>

namespace cirrel::win32 {

namespace {

constexpr DWORD kFirstBufferSize = 256;

// GetPrivateProfileStringA into a buffer that grows until the text fits. A null key asks for the
// section's key names, each ending in a zero byte.
std::string ProfileText(const std::string& section, const char* key, const std::string& file) {
  std::vector<char> buffer(kFirstBufferSize);
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length =
        ::GetPrivateProfileStringA(section.c_str(), key, "", buffer.data(), size, file.c_str());
    const DWORD cut = key == nullptr ? size - 2 : size - 1;  // the length when the text was cut
    if (length < cut) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

bool HasKey(const std::string& names, std::string_view key) {
  std::size_t at = 0;
  while (at < names.size()) {
    const std::size_t end = names.find('\0', at);
    const std::string name = names.substr(at, end - at);
    if (name.size() == key.size() &&
        ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.data(),
                         static_cast<int>(name.size()), key.data(),
                         static_cast<int>(key.size())) == CSTR_EQUAL) {
      return true;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> Win32IniFile::ReadString(std::string_view section,
                                                    std::string_view key) {
  const std::string section_name(section);
  if (!HasKey(ProfileText(section_name, nullptr, file_name_), key)) return std::nullopt;
  const std::string key_name(key);
  return ProfileText(section_name, key_name.c_str(), file_name_);
}

}  // namespace cirrel::win32
