# Fails when a source file of the system includes what its folder may not: the layers depend one
# way only, and only the backends see the native libraries. Each offence is one line naming the
# file and the include.
#   cmake -DSOURCE_DIR=<checkout> -P layer_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(backends "\"platform/memory/ \"platform/posix/ \"platform/wayland/ \"platform/win32/ \"platform/x11/")
set(native "<X11/ <FL/ <ft2build.h> <freetype/ <fontconfig/ <gif_lib.h> <wayland- <xkbcommon/ \
<windows.h> <windowsx.h> <commctrl.h>")

# One row a rule, its columns parted by " : ": the files it covers (a pattern on the path below
# src/), the files among them it leaves out (a pattern, or nothing), and the includes they may not
# name (the start of the name, with its opening " or <).
set(rules
  # Start-up wires the parts together: nothing below it depends on it.
  "^ : ^startup/ : \"startup/"
  # The settings and the dialog's logic are read and written without the rain.
  "^settings/ :  : \"saver/ \"config/ ${backends}"
  "^config/ :  : \"saver/ ${backends}"
  # The rain draws through the platform's interfaces, never through one backend.
  "^saver/ :  : \"config/ ${backends}"
  # The platform's interfaces, stored values and text conversions serve every layer above them.
  "^platform/([^/]+|stored/.*|text/.*)$ :  : \"settings/ \"saver/ \"config/ ${backends}"
  # A backend leans at most on what the Linux backends share (the memory canvas, the POSIX
  # services); Win32 on none of it.
  "^platform/memory/ :  : \"platform/wayland/ \"platform/win32/ \"platform/x11/"
  "^platform/posix/ :  : \"platform/memory/ \"platform/wayland/ \"platform/win32/ \"platform/x11/"
  "^platform/wayland/ :  : \"platform/win32/ \"platform/x11/"
  "^platform/x11/ :  : \"platform/wayland/ \"platform/win32/"
  "^platform/win32/ :  : \"platform/memory/ \"platform/posix/ \"platform/wayland/ \"platform/x11/"
  # Start-up puts every run together once: a backend is handed the run's parts, and neither
  # opens the settings file nor lays the command line's options over the stored settings itself.
  "^platform/(wayland|win32|x11)/ :  : \"platform/posix/settings_file.h \"settings/setting_options.h"
  # Only a backend includes a native library's headers.
  "^ : ^platform/(memory|posix|wayland|win32|x11)/ : ${native}")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
set(offenders)
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/src/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(rule ${rules})
    string(REPLACE " : " ";" parts "${rule}")
    list(GET parts 0 covers)
    list(GET parts 1 except)
    list(GET parts 2 forbidden)
    if(NOT source MATCHES "${covers}" OR (except AND source MATCHES "${except}"))
      continue()
    endif()
    string(REPLACE " " ";" forbidden "${forbidden}")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" named "${line}")
      foreach(start ${forbidden})
        string(FIND "${named}" "${start}" at)
        if(at EQUAL 0)
          list(APPEND offenders "src/${source}: #include ${named} (may not include ${start}...)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(REMOVE_DUPLICATES offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "includes across the layers' rules:\n  ${shown}")
endif()
list(LENGTH sources count)
list(LENGTH rules rule_count)
message(STATUS "${count} files under src/ checked against ${rule_count} rules: none broken")
