/*
 * Registry turns typed reads and writes into RegValues for its RegistryStore, and throws
 * RegistryError with the store's Failure text when the store refuses. Reads with no open key act
 * as missing values. A write pass runs BeginUpdate, OpenKey, the writes, then EndUpdate, and it
 * remembers the first name written so that EndUpdate's error can name it.
 */
#include "platform/stored/registry.h"

#include <cstring>

namespace cirrel {

namespace {

// Puts the name in place of "%s"; each format passed here holds one.
std::string Quoted(const char* format, const std::string& name) {
  std::string text = format;
  const auto at = text.find("%s");
  return text.replace(at, 2, name);
}

[[noreturn]] void FailedToGet(const std::string& name) {
  throw RegistryError(Quoted("Failed to get data for '%s'", name));
}

[[noreturn]] void InvalidType(const std::string& name) {
  throw RegistryError(Quoted("Invalid data type for '%s'", name));
}

}  // namespace

std::string ErrorMessage(const std::exception& error) {
  if (const auto* registry = dynamic_cast<const RegistryError*>(&error)) {
    return registry->FullMessage();
  }
  return error.what();
}

RegValue DwordValue(std::int32_t value) {
  // Little-endian: -2 becomes the bytes FE FF FF FF.
  RegValue v{RegType::kDword, std::vector<std::uint8_t>(4)};
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    v.data[static_cast<std::size_t>(i)] = (bits >> (8 * i)) & 0xFF;
  return v;
}

RegValue StringValue(const std::string& text) {
  RegValue v{RegType::kString, std::vector<std::uint8_t>(text.begin(), text.end())};
  v.data.push_back(0);
  return v;
}

Registry::Registry(std::unique_ptr<RegistryStore> store) : store_(std::move(store)) {}

Registry::~Registry() {
  CloseKey();
  // A pass that an error cut short still stores what it wrote; that can fail no further here.
  if (updating_) store_->EndUpdate();
}

void Registry::BeginUpdate() {
  if (!store_->BeginUpdate()) {
    throw RegistryError("Cannot open the settings", store_->Failure());
  }
  updating_ = true;
  first_written_.reset();
}

void Registry::EndUpdate() {
  // Cleared before the store is asked, so when this throws the destructor does not end the pass
  // again.
  updating_ = false;
  if (!store_->EndUpdate()) {
    throw RegistryError(Quoted("Failed to set data for '%s'", first_written_.value_or("")),
                        store_->Failure());
  }
}

void Registry::CannotOpen(const std::string& path) const {
  throw RegistryError(Quoted("Cannot open or create the key '%s'", path), store_->Failure());
}

bool Registry::OpenKey(const std::string& path, bool can_create) {
  // Any key still open is closed first.
  CloseKey();
  open_ = store_->Open(path, can_create);
  return open_;
}

void Registry::CloseKey() {
  if (open_) store_->Close();
  open_ = false;
}

std::int32_t Registry::ReadInteger(const std::string& name) {
  const auto value = open_ ? store_->Query(name) : std::nullopt;
  // The data must fit the 4-byte buffer of an integer, whatever its type.
  if (!value || value->data.size() > 4) FailedToGet(name);
  // Size is checked before type: a 10-byte string fails to get and a 3-byte one has an invalid
  // type; a short dword is widened, so the single byte FF reads as 255.
  if (value->type != RegType::kDword) InvalidType(name);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < value->data.size(); ++i)
    bits |= std::uint32_t{value->data[i]} << (8 * i);
  return static_cast<std::int32_t>(bits);
}

std::optional<RegValue> Registry::RawValue(const std::string& name) {
  return open_ ? store_->Query(name) : std::nullopt;
}

bool Registry::ReadBool(const std::string& name) {
  return ReadInteger(name) != 0;
}

std::string Registry::ReadString(const std::string& name) {
  const auto value = open_ ? store_->Query(name) : std::nullopt;
  // A missing or empty value reads as empty text with no type check; otherwise the text stops at
  // the first zero byte, or takes all bytes when there is none.
  if (!value || value->data.empty()) return {};
  if (value->type != RegType::kString && value->type != RegType::kExpandString) InvalidType(name);
  const auto* begin = reinterpret_cast<const char*>(value->data.data());
  return std::string(begin, strnlen(begin, value->data.size()));
}

void Registry::WriteValue(const std::string& name, const RegValue& value) {
  // The name is kept even when this write then fails.
  if (updating_ && !first_written_) first_written_ = name;
  if (!open_ || !store_->Set(name, value)) {
    throw RegistryError(Quoted("Failed to set data for '%s'", name), store_->Failure());
  }
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  WriteValue(name, DwordValue(value));
}

void Registry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  WriteValue(name, StringValue(value));
}

}  // namespace cirrel
