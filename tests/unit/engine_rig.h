#pragma once

// A saver whose rain is quiet unless a test turns it on: no streams, no scrolling, no shocks.

#include "test_support.h"

namespace cirrel::test {

// The stored changes with every character class turned off, so that picking a glyph draws no
// random number (and gives '0').
inline std::vector<std::pair<std::string, std::string>> EmptyPool(
    std::vector<std::pair<std::string, std::string>> changes = {}) {
  for (const char* name : {"TextA1", "TextA2", "TextA3", "TextA4", "TextA5", "TextA6", "TextA7"})
    changes.emplace_back(name, "dword:00000000");
  return changes;
}

struct EngineRig : SaverRig {
  explicit EngineRig(std::vector<std::pair<std::string, std::string>> changes = {},
                     int width = 1024, int height = 768, std::uint32_t seed = 1)
      : SaverRig(width, height, RunMode::kSaver, seed) {
    std::vector<std::pair<std::string, std::string>> quiet = {{"Tracers", "dword:00000000"},
                                                              {"Erasers", "dword:00000000"},
                                                              {"Scrolling", "dword:00000000"},
                                                              {"Shocks", "dword:00000000"},
                                                              {"FontMirror", "dword:00000000"}};
    for (auto& change : changes) {
      bool replaced = false;
      for (auto& q : quiet) {
        if (q.first == change.first) {
          q.second = change.second;
          replaced = true;
        }
      }
      if (!replaced) quiet.push_back(change);
    }
    dir.Write("settings.reg", SettingsText(StoredValues(quiet)));
    Start();
  }

  // A generator in the same state as the saver's, to replay the draws a step must make.
  RandomGenerator Replay() {
    replay_seed = std::make_unique<FixedSeed>(random.Seed());
    RandomGenerator r(*replay_seed);
    r.Randomize();
    return r;
  }

  ColourRef CellColour(int col, int row) const {
    // The brightest colour in the cell: black when the cell is blank.
    const int s = form->rain().CellSize();
    ColourRef best = kBlack;
    for (int y = row * s; y < row * s + s; ++y) {
      for (int x = col * s; x < col * s + s; ++x) {
        const ColourRef c = Colour(x, y);
        if (c != kBlack) best = c;
      }
    }
    return best;
  }

  std::unique_ptr<FixedSeed> replay_seed;
};

}  // namespace cirrel::test
