#pragma once

// <windows.h> for the backend. One of its macros would rename the platform layer's own names:
// TextOut (the canvas method).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef TextOut
