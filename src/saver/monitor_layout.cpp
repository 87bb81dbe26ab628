/*
 * Plans the full-screen saver's windows from the system's monitor list. The list is cleaned (no
 * empty rectangles, no exact repeats), then overlapping monitors are merged into their bounding
 * box. The primary is then chosen among what is left. The stored choice, read from the settings
 * store, decides whether the other monitors get a rain of their own, a black window, or a share of
 * one spanning rain. MixSeed gives each extra rain its own seed from its plan index.
 */
#include "saver/monitor_layout.h"

#include <algorithm>

#include "settings/schema.h"

namespace cirrel {

namespace {

// A rectangle whose width or height is zero or negative gets no window.
bool HasArea(const Rect& r) {
  return r.Right > r.Left && r.Bottom > r.Top;
}

// The monitors that get a window: with area, each rectangle once.
std::vector<MonitorInfo> Usable(const std::vector<MonitorInfo>& monitors) {
  std::vector<MonitorInfo> usable;
  for (const MonitorInfo& monitor : monitors) {
    if (!HasArea(monitor.area)) continue;
    // Only an identical rectangle counts as a repeat; the first one kept stays, so a later repeat
    // flagged primary is dropped along with its flag.
    const bool repeat = std::any_of(usable.begin(), usable.end(), [&](const MonitorInfo& kept) {
      return kept.area == monitor.area;
    });
    if (!repeat) usable.push_back(monitor);
  }
  return usable;
}

std::size_t PrimaryIndex(const std::vector<MonitorInfo>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return i;
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].area.Left == 0 && monitors[i].area.Top == 0) return i;
  }
  // Reached only when no monitor is flagged and none starts at the origin; callers pass a
  // non-empty list.
  return 0;
}

// Monitors that overlap, directly or through others (a laptop mirrored onto a projector of
// another size), become one monitor over their bounding box: two windows of the saver never
// cover each other. The group keeps the primary's flag and scale when the primary is in it,
// else its first member's, and stands where its first member stood.
std::vector<MonitorInfo> MergeOverlapping(std::vector<MonitorInfo> monitors) {
  bool merged = true;
  // After each merge the scan starts again, because the grown box may now overlap a monitor
  // already passed. With A(0,0,100,100), B(200,0,300,100) and C(50,0,250,100), A and C become
  // (0,0,250,100), which then takes in B to give one (0,0,300,100).
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < monitors.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < monitors.size() && !merged; ++j) {
        if (!Overlap(monitors[i].area, monitors[j].area)) continue;
        MonitorInfo& group = monitors[i];
        const MonitorInfo& other = monitors[j];
        group.area = Rect{std::min(group.area.Left, other.area.Left),
                          std::min(group.area.Top, other.area.Top),
                          std::max(group.area.Right, other.area.Right),
                          std::max(group.area.Bottom, other.area.Bottom)};
        if (other.primary && !group.primary) {
          group.primary = true;
          group.scale = other.scale;
        }
        // The group stays at index i, so it keeps its first member's place in the order.
        monitors.erase(monitors.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
    }
  }
  return monitors;
}

Rect BoundingBox(const std::vector<MonitorInfo>& monitors) {
  // front() needs at least one monitor; PlanSaverWindows returns early on an empty list.
  Rect box = monitors.front().area;
  for (const MonitorInfo& monitor : monitors) {
    box.Left = std::min(box.Left, monitor.area.Left);
    box.Top = std::min(box.Top, monitor.area.Top);
    box.Right = std::max(box.Right, monitor.area.Right);
    box.Bottom = std::max(box.Bottom, monitor.area.Bottom);
  }
  return box;
}

}  // namespace

// Right and Bottom are exclusive here: boxes 0..100 and 100..200 share an edge but give 100 < 100,
// false.
bool Overlap(const Rect& a, const Rect& b) {
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
         std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

MonitorChoice MonitorChoiceFromStored(std::optional<std::int64_t> stored) {
  if (stored == 1) return MonitorChoice::kPrimary;
  if (stored == 2) return MonitorChoice::kSpan;
  return MonitorChoice::kEvery;
}

MonitorChoice ReadMonitorChoice(RegistryFactory& registry) {
  try {
    const auto reg = registry.Create();
    if (!reg->OpenKey(kSettingsKey, false)) return MonitorChoice::kEvery;
    const auto stored = reg->RawValue(value::Monitors);
    if (!stored || stored->type != RegType::kDword ||
        stored->data.size() != sizeof(std::uint32_t)) {
      return MonitorChoice::kEvery;
    }
    std::uint32_t number = 0;
    // The four bytes are read least significant first: data {2,0,0,0} gives 2, kSpan; any number
    // other than 1 or 2 gives kEvery.
    for (std::size_t i = 0; i < 4; ++i)
      number |= std::uint32_t{stored->data[i]} << (8 * i);
    return MonitorChoiceFromStored(number);
  } catch (...) {
    return MonitorChoice::kEvery;
  }
}

std::vector<SaverWindowPlan> PlanSaverWindows(const std::vector<MonitorInfo>& monitors,
                                              MonitorChoice choice) {
  const std::vector<MonitorInfo> usable = MergeOverlapping(Usable(monitors));
  if (usable.empty()) return {};
  const std::size_t primary = PrimaryIndex(usable);
  const MonitorInfo& first = usable[primary];
  // The spanning window is drawn at the primary's scale.
  if (choice == MonitorChoice::kSpan) return {SaverWindowPlan{BoundingBox(usable), first.scale}};

  std::vector<SaverWindowPlan> plans = {SaverWindowPlan{first.area, first.scale}};
  int next_index = 1;
  for (std::size_t i = 0; i < usable.size(); ++i) {
    if (i == primary) continue;
    // With usable [X, P, Y] and P primary, kEvery gives P(0), X(1), Y(2); kPrimary gives black
    // windows for X and Y with index 0.
    const bool rain = choice == MonitorChoice::kEvery;
    plans.push_back(
        SaverWindowPlan{usable[i].area, usable[i].scale, rain, rain ? next_index++ : 0});
  }
  return plans;
}

std::uint32_t MixSeed(std::uint32_t seed, int index) {
  if (index == 0) return seed;
  // A 32-bit finaliser over the seed and the index: neighbouring indices give unrelated seeds.
  std::uint32_t x = seed ^ (static_cast<std::uint32_t>(index) * 0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

}  // namespace cirrel
