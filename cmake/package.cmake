# What `cmake --install` puts where, and the release packages CPack makes from it
# (`cpack --preset release` on Linux, `cpack --preset linux-arm64` for Linux arm64,
# `cpack --preset windows` for Windows x86 and `cpack --preset windows-x64` for Windows x64).
include(GNUInstallDirs)

get_target_property(sdl3_library SDL3::SDL3-shared LOCATION)
cmake_path(GET sdl3_library PARENT_PATH sdl3_library_dir)
cmake_path(SET sdl3_license NORMALIZE "${SDL3_DIR}/../../../share/licenses/SDL3/LICENSE.txt")

# An SDL in a folder the linker searches by default is the system's: the package relies on it.
# Any other one, such as SDL built from source into a cache, travels in the package.
if(WIN32 OR NOT sdl3_library_dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set(bundle_sdl3 ON)
else()
  set(bundle_sdl3 OFF)
endif()

if(WIN32)
  # Windows looks for a program's DLLs beside it first: both go to the top of the package.
  set(program_dir .)
  set(sdl3_dir .)
  if(MINGW)
    # MinGW's ld orders the import tables' pieces by the file names of the import libraries that
    # hold them, so the executable's bytes would depend on whether SDL's folder sorts before or
    # after MinGW's own /usr/...: it links a copy of SDL's import library in the build tree,
    # which the build names relative to the build folder, after every absolute path.
    get_target_property(sdl3_import_library SDL3::SDL3-shared IMPORTED_IMPLIB_RELEASE)
    if(sdl3_import_library)
      file(COPY "${sdl3_import_library}" DESTINATION "${CMAKE_BINARY_DIR}/sdl3-import")
      cmake_path(GET sdl3_import_library FILENAME sdl3_import_name)
      set_target_properties(SDL3::SDL3-shared PROPERTIES
        IMPORTED_IMPLIB_RELEASE "${CMAKE_BINARY_DIR}/sdl3-import/${sdl3_import_name}")
    endif()
  endif()
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  # A private folder, so that a bundled SDL never stands in for the system's.
  set(sdl3_dir ${CMAKE_INSTALL_LIBDIR}/sdl3-window)
  if(bundle_sdl3)
    # The executable finds the SDL it carries through one RUNPATH, written when it is linked, for
    # the build tree and the package alike: ../lib/sdl3-window from bin/ in the package, and
    # lib/sdl3-window beside the executable in the build tree, where a link to the SDL it was
    # built against is made after each build. CMake would otherwise link it with SDL's own folder
    # and edit that at install, leaving the executable a size that depends on where the builder's
    # SDL is, so that the packages differed from one user's cache to another's.
    set_target_properties(sdl3-window PROPERTIES BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "$ORIGIN/../${sdl3_dir};$ORIGIN/${sdl3_dir}")
    set(build_tree_sdl3 "$<TARGET_FILE_DIR:sdl3-window>/${sdl3_dir}")
    add_custom_command(TARGET sdl3-window POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${build_tree_sdl3}"
      COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_FILE:SDL3::SDL3-shared>"
        "${build_tree_sdl3}/$<TARGET_SONAME_FILE_NAME:SDL3::SDL3-shared>"
      VERBATIM)
  endif()
endif()

# The program's licence and, when SDL travels with it, SDL's, side by side: at the top of the ZIP,
# in the package's documentation folder on Linux.
if(WIN32)
  set(license_dir .)
  set(license_name LICENSE.txt)
else()
  set(license_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/sdl3-window)
  set(license_name LICENSE)
endif()

install(TARGETS sdl3-window RUNTIME DESTINATION ${program_dir})
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${license_dir} RENAME ${license_name})
if(NOT WIN32)
  # The entry that lists the program in a desktop's menu, and its icon.
  install_desktop_entry(sdl3-window)
endif()
if(bundle_sdl3)
  install(IMPORTED_RUNTIME_ARTIFACTS SDL3::SDL3-shared RUNTIME DESTINATION ${sdl3_dir}
    LIBRARY DESTINATION ${sdl3_dir})
  if(EXISTS "${sdl3_license}")
    install(FILES "${sdl3_license}" DESTINATION ${license_dir} RENAME LICENSE-SDL3.txt)
  endif()
endif()

set(CPACK_PACKAGE_NAME sdl3-window)
set(CPACK_PACKAGE_VENDOR "sdl3-window")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
  # Named as Windows names the two architectures to its users: windows-x86, windows-x64.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "sdl3-window developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # CPack labels the .deb with the packing machine's architecture (dpkg --print-architecture):
  # a cross build names the one its files are for.
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(bundle_sdl3)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/${sdl3_dir}")
    # The carried SDL opens the display and OpenGL libraries only at run time, where
    # dpkg-shlibdeps does not see them: these are the ones it was built against.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxfixes3, libxi6, \
libxrandr2, libxss1, libxkbcommon0, libwayland-client0, libwayland-cursor0, libwayland-egl1, \
libdecor-0-0, libgl1, libegl1")
  endif()
endif()
# The same bytes from every build of the same commit, and SHA256SUMS beside the packages.
include("${CMAKE_CURRENT_LIST_DIR}/reproducible/packages.cmake")
include(CPack)
