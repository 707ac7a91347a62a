# add_linux_package_tests(PREFIX PACKAGE SDL3 SDL3_LICENSE ARCHITECTURE CASES ENVIRONMENT
#                         [LAUNCHER...]):
# the tests of one Linux release package (.tar.gz or .deb), named PREFIX.KIND.CHECK (KIND: tgz,
# deb). It is unpacked into an empty folder, PREFIX KIND in the calling binary folder, and its
# executable must load the SDL it carries ("bundled": the SDL3_LICENSE of that SDL travels with it)
# or the system's ("system"), its desktop entry must list it with its icon, it must carry the
# program's licence, a .deb must be labelled for ARCHITECTURE (Debian's name), and its executable
# must pass the end-to-end CASES of x11/ (a GoogleTest filter), with ENVIRONMENT (a list). LAUNCHER
# runs the executable, when it cannot run as it is (qemu-user for another architecture).

# desktop-entry.sh runs desktop-file-validate (desktop-file-utils) and xmllint (libxml2-utils).
find_program(DESKTOP_FILE_VALIDATE NAMES desktop-file-validate REQUIRED)
find_program(XMLLINT NAMES xmllint REQUIRED)

function(add_linux_package_tests prefix package sdl3 sdl3_license architecture cases environment)
  set(launcher ${ARGN})
  if(package MATCHES "[.]deb$")
    set(kind deb)
    set(root usr)
  else()
    set(kind tgz)
    get_filename_component(root "${package}" NAME)
    string(REGEX REPLACE "[.]tar[.]gz$" "" root "${root}")
  endif()
  set(name ${prefix}.${kind})
  set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/${prefix} ${kind}")
  set(exe "${unpacked}/${root}/${CMAKE_INSTALL_BINDIR}/sdl3-window")
  string(MAKE_C_IDENTIFIER "${name}" fixture)
  add_test(NAME ${name}.unpack COMMAND "${UNPACK_SCRIPT}" "${package}" "${unpacked}")
  set_tests_properties(${name}.unpack PROPERTIES FIXTURES_SETUP ${fixture})

  if(sdl3 STREQUAL "bundled")
    set(expected_sdl "${unpacked}/${root}/${sdl3_dir}")
  else()
    set(expected_sdl system)
  endif()
  add_test(NAME ${name}.sdl
    COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package-sdl.sh" "${exe}" "${expected_sdl}"
      ${launcher})
  set_tests_properties(${name}.sdl PROPERTIES
    FIXTURES_REQUIRED ${fixture} ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=unset:")

  # The program's licence, and SDL's beside it when SDL travels in the package (package.cmake).
  set(license_check "cmp -- \"$1\" \"$3/LICENSE\"")
  if(sdl3 STREQUAL "bundled")
    string(APPEND license_check " && cmp -- \"$2\" \"$3/LICENSE-SDL3.txt\"")
  endif()
  add_test(NAME ${name}.license
    COMMAND sh -c "${license_check}" sh "${PROJECT_SOURCE_DIR}/LICENSE" "${sdl3_license}"
      "${unpacked}/${root}/${license_dir}")
  set_tests_properties(${name}.license PROPERTIES FIXTURES_REQUIRED ${fixture})

  # The entry that lists the program in a desktop's menu, with the icons it names.
  add_test(NAME ${name}.desktop_entry
    COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/desktop-entry.sh" "${unpacked}/${root}"
      ${hicolor_sizes})
  set_tests_properties(${name}.desktop_entry PROPERTIES FIXTURES_REQUIRED ${fixture})

  # dpkg installs a .deb only on the architecture its control file names.
  if(kind STREQUAL "deb")
    add_test(NAME ${name}.architecture COMMAND dpkg-deb --field "${package}" Architecture)
    set_tests_properties(${name}.architecture PROPERTIES
      PASS_REGULAR_EXPRESSION "^${architecture}\n$")
  endif()

  set(program_environment "E2E_PROGRAM=${exe}" ${environment})
  add_e2e_variant(${name} "${cases}" ${fixture} "${program_environment}")
endfunction()
