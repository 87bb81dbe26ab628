/*
 * Holds registry keys in memory as a map from key path to named values, owned by MemoryRegistry
 * and reached by each Registry it creates through its own MemoryStore. A store must Open a key
 * before Query or Set can succeed, and Close forgets it; setting refuse_writes makes every Set
 * fail.
 */
#pragma once

// A registry held in memory, for tests of the rules and of the dialogs over them.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/stored/registry.h"

namespace cirrel::test {

struct MemoryHive {
  std::map<std::string, std::map<std::string, RegValue>> keys;
  bool refuse_writes = false;
};

class MemoryStore : public RegistryStore {
 public:
  explicit MemoryStore(MemoryHive& hive) : hive_(&hive) {}

  bool Open(const std::string& path, bool create) override {
    if (!hive_->keys.count(path) && !create) return false;
    // With create, operator[] inserts an empty key when the path is new.
    open_ = &hive_->keys[path];
    return true;
  }
  std::optional<RegValue> Query(const std::string& name) override {
    if (open_ == nullptr || !open_->count(name)) return std::nullopt;
    return open_->at(name);
  }
  bool Set(const std::string& name, const RegValue& value) override {
    if (open_ == nullptr || hive_->refuse_writes) return false;
    (*open_)[name] = value;
    return true;
  }
  void Close() override { open_ = nullptr; }

 private:
  MemoryHive* hive_;
  std::map<std::string, RegValue>* open_ = nullptr;
};

class MemoryRegistry : public RegistryFactory {
 public:
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<MemoryStore>(hive));
  }
  MemoryHive hive;
};

}  // namespace cirrel::test
