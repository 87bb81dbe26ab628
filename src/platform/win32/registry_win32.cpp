/*
 * Works on one key below HKEY_CURRENT_USER at a time. Open drops any held key, then opens or
 * creates the new one; Query and Set act on it and fail when no key is open. last_error_ is set
 * only by a failing Open or Set, and Failure turns it into a message naming path_, which Open
 * records even when opening fails.
 */
#include "platform/win32/registry_win32.h"

#include "platform/win32/windows_api.h"

namespace cirrel::win32 {

bool Win32RegistryStore::Open(const std::string& path, bool create) {
  // A failed Open leaves no key open, so a stale key cannot be used.
  key_.reset();
  HKEY key = nullptr;
  const LSTATUS status =
      create ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)
             : ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  // Recorded before the status check so Failure names the key that could not be opened.
  path_ = path;
  if (status != ERROR_SUCCESS) {
    last_error_ = status;
    return false;
  }
  key_.reset(key);
  return true;
}

std::optional<RegValue> Win32RegistryStore::Query(const std::string& name) {
  if (!key_) return std::nullopt;
  RegValue value;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // A null buffer asks only for the type and size.
  LSTATUS status = ::RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the two calls: ask again until the buffer holds it.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    value.data.resize(size);
    status = ::RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type,
                                size == 0 ? nullptr : value.data.data(), &size);
    if (status == ERROR_SUCCESS) {
      // The second read may report fewer bytes than the buffer holds.
      value.data.resize(size);
      value.type = static_cast<RegType>(type);
      return value;
    }
  }
  return std::nullopt;
}

bool Win32RegistryStore::Set(const std::string& name, const RegValue& value) {
  if (!key_) return false;
  const LSTATUS status =
      ::RegSetValueExA(key_.get(), name.c_str(), 0, static_cast<DWORD>(value.type),
                       value.data.data(), static_cast<DWORD>(value.data.size()));
  // Success does not clear an earlier error.
  if (status != ERROR_SUCCESS) last_error_ = status;
  return status == ERROR_SUCCESS;
}

std::string Win32RegistryStore::Failure() const {
  // 0 means no failure has been recorded.
  if (last_error_ == 0) return {};
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(last_error_), 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  // Trailing line breaks and periods are trimmed: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  // When the system has no message, the bare code is shown.
  if (reason.empty()) reason = "error " + std::to_string(last_error_);
  return "HKEY_CURRENT_USER\\" + path_ + ": " + reason;
}

}  // namespace cirrel::win32
