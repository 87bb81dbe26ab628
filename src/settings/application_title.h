#pragma once

// The name the saver shows and is known by: its windows' and message boxes' title, its section in
// the control panel's profile, the Windows single-copy mutex.

namespace cirrel {

inline constexpr const char* kApplicationTitle = "Screen Saver.Cirrel";

}  // namespace cirrel
