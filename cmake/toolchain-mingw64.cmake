# Cross-builds Kelmora for 64-bit Windows with Debian's mingw-w64 (POSIX
# threads) and runs the Windows programs it builds under Wine:
#
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/toolchain-mingw64.cmake
#
# Needs the Debian packages g++-mingw-w64-x86-64-posix and wine64. Wine runs
# what the build itself executes (moduleinfo.json, test discovery) and the
# tests, in a prefix of its own inside the build folder (cmake/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(_mingw_gcc ${_mingw}-gcc-posix)
find_program(_mingw_gxx ${_mingw}-g++-posix)
find_program(_mingw_windres ${_mingw}-windres)
if(NOT _mingw_gcc OR NOT _mingw_gxx OR NOT _mingw_windres)
  message(FATAL_ERROR "The Windows build needs mingw-w64: install the Debian package g++-mingw-w64-x86-64-posix")
endif()
set(CMAKE_C_COMPILER ${_mingw_gcc})
set(CMAKE_CXX_COMPILER ${_mingw_gxx})
set(CMAKE_RC_COMPILER ${_mingw_windres})

# Libraries and headers come from the mingw-w64 tree only, never from the
# build machine's own /usr/include or /usr/lib; programs are the build
# machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC for mingw-w64 assumes 32- and 64-byte alignment for vector values it
# spills to the stack, which Windows aligns to 16 bytes only: the aligned
# moves it emits crash AVX code at random. The assembler turns every aligned
# vector move into an unaligned one (same speed on aligned data).
# mingw-w64 defines M_PI and the other POSIX maths constants only on request
# (glibc always does under g++).
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -D_USE_MATH_DEFINES")

# libgcc, libstdc++ and winpthread go into each binary, so that the module
# needs only DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package installs its loader outside PATH.
find_program(KELMORA_WINE NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
if(NOT KELMORA_WINE OR NOT EXISTS "${KELMORA_WINE}")
  message(FATAL_ERROR "The Windows build runs its programs under Wine: install the Debian package wine64")
endif()
# One command (test discovery takes the emulator as a single path), bound to
# this build folder's own prefix.
set(_kelmora_emulator "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${_kelmora_emulator}"
  "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/wine-run.sh' '${KELMORA_WINE}' '${CMAKE_BINARY_DIR}/wineprefix' \"$@\"\n")
file(CHMOD "${_kelmora_emulator}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_kelmora_emulator}")
