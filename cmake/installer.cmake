# The Windows installer, which `cpack --preset windows-installer` (x86) and
# `cpack --preset windows-x64-installer` (x64) make with NSIS from what `cmake --install` puts in
# the ZIP: CPack fills the script resources/NSIS.template.in with the values below. Included by
# package.cmake before CPack, on Windows only.
set(CPACK_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/resources")
# One folder and one uninstall entry whatever the version, so that a newer installer upgrades.
set(CPACK_PACKAGE_INSTALL_DIRECTORY sdl3-window)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY sdl3-window)
# The name of the Start-menu shortcut and of the uninstall entry, as the Linux menu entry's.
set(CPACK_NSIS_DISPLAY_NAME "SDL3 window")
set(CPACK_NSIS_PROGRAM sdl3-window.exe)
set(CPACK_NSIS_MUI_ICON "${CMAKE_BINARY_DIR}/icon/sdl3-window.ico")
set(CPACK_NSIS_MUI_UNIICON "${CPACK_NSIS_MUI_ICON}")

# The licence page shows the program's licence, then SDL's, which the installer carries too.
set(installer_license "${CMAKE_BINARY_DIR}/installer-license.txt")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" program_license)
set(license_text "sdl3-window\n\n${program_license}")
if(EXISTS "${sdl3_license}")
  file(READ "${sdl3_license}" sdl3_license_text)
  string(APPEND license_text "\n\nSDL 3, which it carries (LICENSE-SDL3.txt)\n\n"
    "${sdl3_license_text}")
endif()
# Windows' line ends, which the page's text box shows as they are.
string(REPLACE "\n" "\r\n" license_text "${license_text}")
file(WRITE "${installer_license}" "${license_text}")
set(CPACK_RESOURCE_FILE_LICENSE "${installer_license}")

# The 32-bit installer runs on either Windows; the x64 program's install writes the registry's
# 64-bit view, as a 64-bit program reads it, goes to the 64-bit programs folder, and needs x64.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_NSIS_REGISTRY_VIEW 64)
else()
  set(CPACK_NSIS_REGISTRY_VIEW 32)
endif()
