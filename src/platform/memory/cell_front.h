#pragma once

// A direct-mapped front for lookups by composed cell. A rain draws the same few hundred cells
// over and over; one slot read and one compare find most of them, where a hash map walks its
// buckets through memory that the time between two ticks has made cold.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory/cell_cache.h"

namespace cirrel {

template <typename Value>
class CellFront {
 public:
  // The value last put for the cell, or nothing when its slot holds another cell.
  const Value* Find(const ComposedCell& cell) const {
    const Slot& slot = slots_[SlotOf(cell)];
    return slot.used && slot.cell == cell ? &slot.value : nullptr;
  }
  void Put(const ComposedCell& cell, Value value) {
    Slot& slot = slots_[SlotOf(cell)];
    slot.cell = cell;
    slot.value = value;
    slot.used = true;
  }
  void Clear() {
    for (Slot& slot : slots_)
      slot.used = false;
  }

 private:
  static constexpr int kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  struct Slot {
    ComposedCell cell;
    Value value{};
    bool used = false;
  };
  // The top bits of the hash times a large odd constant: every field's bits reach the slot.
  static std::size_t SlotOf(const ComposedCell& cell) {
    const std::uint64_t hash = ComposedCellHash{}(cell);
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }

  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

}  // namespace cirrel
