#pragma once

// Values kept per composed cell, with a direct-mapped front. A rain draws the same few hundred
// cells over and over; one slot read and one compare find most of them, where the hash map alone
// walks its buckets through memory that the time between two ticks has made cold.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/memory/composed_cell.h"

namespace cirrel {

template <typename Value>
class CellMap {
 public:
  // The value kept for the cell, or nothing.
  Value* Find(const ComposedCell& cell) {
    Slot& slot = slots_[SlotOf(cell)];
    if (slot.value && slot.cell == cell) return slot.value;
    const auto found = values_.find(cell);
    if (found == values_.end()) return nullptr;
    slot = Slot{cell, &found->second};
    return &found->second;
  }
  // Keeps the value for a cell that has none yet.
  Value& Add(const ComposedCell& cell, Value value) {
    Value& kept = values_.emplace(cell, std::move(value)).first->second;
    slots_[SlotOf(cell)] = Slot{cell, &kept};  // map nodes stay where they are
    return kept;
  }
  void Clear() {
    values_.clear();
    for (Slot& slot : slots_)
      slot.value = nullptr;
  }
  std::size_t Size() const { return values_.size(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  static constexpr int kSlotBits = 12;
  struct Slot {
    ComposedCell cell;
    Value* value = nullptr;
  };
  // The top bits of the hash times a large odd constant: every field's bits reach the slot.
  static std::size_t SlotOf(const ComposedCell& cell) {
    const std::uint64_t hash = ComposedCellHash{}(cell);
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }

  std::unordered_map<ComposedCell, Value, ComposedCellHash> values_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kSlotBits);
};

}  // namespace cirrel
