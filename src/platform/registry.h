#pragma once

// The current user's registry, as the settings code sees it. `TRegistry` holds the reading and
// writing rules that every platform shares (types, sizes, error texts); a `RegistryStore` is the
// platform's raw access to one hive: the Win32 registry, or the settings file off Windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cirrel {

enum RegType : std::uint32_t {
  REG_NONE_ = 0,
  REG_SZ_ = 1,
  REG_EXPAND_SZ_ = 2,
  REG_BINARY_ = 3,
  REG_DWORD_ = 4,
  REG_DWORD_BIG_ENDIAN_ = 5,
  REG_LINK_ = 6,
  REG_MULTI_SZ_ = 7,
  REG_QWORD_ = 11,
};

struct RegValue {
  std::uint32_t type = REG_NONE_;
  std::vector<std::uint8_t> data;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

RegValue DwordValue(std::int32_t value);
RegValue StringValue(const std::string& text);  // REG_SZ with its terminating zero byte

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  // Opens the key below HKEY_CURRENT_USER with full access; with create, a missing key is made.
  virtual bool Open(const std::string& path, bool create) = 0;
  // The value of the open key, or nothing when it is missing (or no key is open).
  virtual std::optional<RegValue> Query(const std::string& name) = 0;
  // Stores the value in the open key; false when that fails.
  virtual bool Set(const std::string& name, const RegValue& value) = 0;
  virtual void Close() = 0;
};

class TRegistry {
 public:
  explicit TRegistry(std::unique_ptr<RegistryStore> store);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  bool OpenKey(const std::string& path, bool can_create);
  void CloseKey();

  std::int32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name);
  std::string ReadString(const std::string& name);

  // The value as stored, type and data, or nothing when it is missing.
  std::optional<RegValue> RawValue(const std::string& name);

  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteString(const std::string& name, const std::string& value);

 private:
  void Write(const std::string& name, const RegValue& value);

  std::unique_ptr<RegistryStore> store_;
  bool open_ = false;
};

// Makes a fresh accessor for one read or write pass.
class RegistryFactory {
 public:
  virtual ~RegistryFactory() = default;
  virtual std::unique_ptr<TRegistry> Create() = 0;
};

}  // namespace cirrel
