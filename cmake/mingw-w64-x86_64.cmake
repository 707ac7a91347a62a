# Cross-compiles for 64-bit Windows on x64 with MinGW-w64's GCC (Debian:
# g++-mingw-w64-x86-64-win32), as cmake/mingw-w64-i686.cmake does for 32-bit Windows.
# The win32-threads flavour comes first: its C++ run-time needs no libwinpthread-1.dll.
# Point it at a cross-built SDL 3 with -DCMAKE_FIND_ROOT_PATH=PREFIX (or -DSDL3_DIR=...); the
# windows-x64 preset points it at build/sdl3/windows-x86_64, which the set-up links to its own
# build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_triplet}-gcc-win32 ${mingw_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triplet}-g++-win32 ${mingw_triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres REQUIRED)

# Libraries, headers and CMake packages come from the target's trees only; programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The linker leaves the PE header's time stamp at zero rather than the time of the link, so that
# the executable and the DLLs (SDL's too, built with this file) are the same bytes on every build.
# A link option rather than CMAKE_EXE_LINKER_FLAGS_INIT, which a build tree configured before
# would never take up.
add_link_options(-Wl,--no-insert-timestamp)
