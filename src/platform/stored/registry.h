#pragma once

// The current user's registry, as the settings code sees it. `Registry` holds the reading and
// writing rules that every platform shares (types, sizes, error texts); a `RegistryStore` is the
// platform's raw access to one hive: the Win32 registry, or the settings file off Windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cirrel {

// A value's type, numbered as the registry numbers it. Any other number may be stored and read
// back as well: the type of a value is kept, whatever it is.
enum class RegType : std::uint32_t {
  kNone = 0,
  kString = 1,
  kExpandString = 2,
  kBinary = 3,
  kDword = 4,
  kDwordBigEndian = 5,
  kLink = 6,
  kMultiString = 7,
  kQword = 11,
};

struct RegValue {
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

RegValue DwordValue(std::int32_t value);
RegValue StringValue(const std::string& text);  // REG_SZ with its terminating zero byte

// A registry error. The message is the registry's own text; the detail, when there is one, says
// where and why (the settings file and the system's reason).
class RegistryError : public std::runtime_error {
 public:
  explicit RegistryError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }
  // The message and its detail on one line.
  std::string FullMessage() const { return detail_.empty() ? what() : what() + (": " + detail_); }

 private:
  std::string detail_;
};

// The text the last-resort handler shows for an error: a registry error with its detail.
std::string ErrorMessage(const std::exception& error);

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

  // Groups the opening and the writes that follow, up to EndUpdate, into one pass over the
  // store: a store that keeps the whole hive in one file reads it and replaces it once, holding
  // its lock from BeginUpdate to EndUpdate. A store whose writes each stand alone needs neither.
  // False when the pass cannot start or its writes could not be stored.
  virtual bool BeginUpdate() { return true; }
  virtual bool EndUpdate() { return true; }
  // What went wrong in the last operation that failed, naming the file or key and the reason;
  // empty when the store cannot tell.
  virtual std::string Failure() const { return {}; }
};

class Registry {
 public:
  explicit Registry(std::unique_ptr<RegistryStore> store);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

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
  // Stores the value as it is, type and data.
  void WriteValue(const std::string& name, const RegValue& value);

  // One pass of writes: BeginUpdate, OpenKey, the writes, EndUpdate. BeginUpdate raises when the
  // store cannot be taken (a lock held past its time limit, a file that cannot be read, a folder
  // that cannot be made); EndUpdate stores what was written in the pass, and when that fails it
  // raises "Failed to set data for '%s'" with the pass's first value, as none of them was stored.
  void BeginUpdate();
  void EndUpdate();
  // Raises the error for a key that could not be opened or created, with the store's reason.
  [[noreturn]] void CannotOpen(const std::string& path) const;

 private:
  std::unique_ptr<RegistryStore> store_;
  bool open_ = false;
  bool updating_ = false;
  std::optional<std::string> first_written_;  // the first value written in the pass
};

// Makes a fresh accessor for one read or write pass.
class RegistryFactory {
 public:
  virtual ~RegistryFactory() = default;
  virtual std::unique_ptr<Registry> Create() = 0;
};

}  // namespace cirrel
