# Cross-compiles for Linux on 64-bit Arm with Debian's GCC (crossbuild-essential-arm64), against
# the arm64 libraries that Debian's multiarch installs beside the machine's own (dpkg
# --add-architecture arm64). The programs it builds run here under qemu-user
# (qemu-aarch64-static -L /, or Debian 13's qemu-aarch64, with the arm64 libraries from the
# machine's root).
# Point it at a cross-built SDL 3 with -DCMAKE_FIND_ROOT_PATH=PREFIX; the linux-arm64 preset
# points it at build/sdl3/linux-aarch64, which the set-up links to its own build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triplet aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${arm64_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${arm64_triplet}-g++ REQUIRED)
# The arm64 libraries are in the multiarch folders (/usr/lib/aarch64-linux-gnu) of the root.
set(CMAKE_LIBRARY_ARCHITECTURE ${arm64_triplet})
find_program(PKG_CONFIG_EXECUTABLE NAMES ${arm64_triplet}-pkg-config REQUIRED)
find_program(qemu_aarch64 NAMES qemu-aarch64-static qemu-aarch64)
if(qemu_aarch64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${qemu_aarch64};-L;/")
endif()

# Libraries, headers and CMake packages come from the target's trees only (the given SDL prefix,
# then the root with its arm64 folders); programs from the host. The user's package registry is
# left out: it names the machine's own SDL, which would otherwise be found for this build too.
list(APPEND CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_USE_PACKAGE_REGISTRY OFF)
