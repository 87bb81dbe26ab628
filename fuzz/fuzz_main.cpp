// One libFuzzer program per target: CIRREL_FUZZ_TARGET names its entry in FuzzTargets().

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_entries.h"

namespace {

// Looks up the entry whose name equals CIRREL_FUZZ_TARGET. An unknown name prints a message and
// aborts, so a misbuilt program fails on its first input.
cirrel::fuzz::FuzzEntry ThisTarget() {
  for (const auto& target : cirrel::fuzz::FuzzTargets()) {
    if (std::strcmp(target.name, CIRREL_FUZZ_TARGET) == 0) return target.entry;
  }
  std::fprintf(stderr, "fuzz: no target named %s\n", CIRREL_FUZZ_TARGET);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static local runs the lookup once, on the first input, and keeps that entry for every
  // later call.
  static const cirrel::fuzz::FuzzEntry entry = ThisTarget();
  const std::string failure = entry(cirrel::fuzz::Bytes(data, size));
  // A non-empty string from the entry reports a failure. Aborting makes libFuzzer record the input
  // as a crash.
  if (!failure.empty()) {
    std::fprintf(stderr, "fuzz_%s: %s\n", CIRREL_FUZZ_TARGET, failure.c_str());
    std::abort();
  }
  return 0;
}
