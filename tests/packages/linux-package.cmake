# desktop-entry.sh runs desktop-file-validate (desktop-file-utils) and xmllint (libxml2-utils).
find_program(DESKTOP_FILE_VALIDATE NAMES desktop-file-validate REQUIRED)
find_program(XMLLINT NAMES xmllint REQUIRED)

# add_linux_package_tests(PREFIX NAME PACKAGE FILE SDL3 bundled|system SDL3_LICENSE FILE
#                         ARCHITECTURE DEB_ARCH [ENVIRONMENT NAME=VALUE...]
#                         [LAUNCHER COMMAND...]):
# the tests of one Linux release package (.tar.gz or .deb), named NAME.KIND.CHECK (KIND: tgz,
# deb). It is unpacked into an empty folder, "NAME KIND" in the calling binary folder, and its
# executable must load the SDL it carries (bundled: the SDL whose licence is SDL3_LICENSE) or the
# system's, its desktop entry must list it with its icon, it must carry the program's licence, a
# .deb must be labelled for DEB_ARCH (Debian's name of the architecture), and its executable must
# pass the end-to-end cases of x11/ that the selection of tests/cases.json for NAME.KIND names,
# with ENVIRONMENT.
# LAUNCHER runs the executable, when it cannot run as it is (qemu-user for another architecture).
function(add_linux_package_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;PACKAGE;SDL3;SDL3_LICENSE;ARCHITECTURE"
    "ENVIRONMENT;LAUNCHER")
  set(package "${arg_PACKAGE}")
  if(package MATCHES "[.]deb$")
    set(kind deb)
    set(root usr)
  else()
    set(kind tgz)
    get_filename_component(root "${package}" NAME)
    string(REGEX REPLACE "[.]tar[.]gz$" "" root "${root}")
  endif()
  set(name ${arg_PREFIX}.${kind})
  set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/${arg_PREFIX} ${kind}")
  set(exe "${unpacked}/${root}/${CMAKE_INSTALL_BINDIR}/sdl3-window")
  string(MAKE_C_IDENTIFIER "${name}" fixture)
  add_test(NAME ${name}.unpack COMMAND "${UNPACK_SCRIPT}" "${package}" "${unpacked}")
  set_tests_properties(${name}.unpack PROPERTIES FIXTURES_SETUP ${fixture})

  if(arg_SDL3 STREQUAL "bundled")
    set(expected_sdl "${unpacked}/${root}/${sdl3_dir}")
  else()
    set(expected_sdl system)
  endif()
  add_test(NAME ${name}.sdl
    COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package-sdl.sh" "${exe}" "${expected_sdl}"
      ${arg_LAUNCHER})
  set_tests_properties(${name}.sdl PROPERTIES
    FIXTURES_REQUIRED ${fixture} ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=unset:")

  # The program's licence, and SDL's beside it when SDL travels in the package (package.cmake).
  set(license_check "cmp -- \"$1\" \"$3/LICENSE\"")
  if(arg_SDL3 STREQUAL "bundled")
    string(APPEND license_check " && cmp -- \"$2\" \"$3/LICENSE-SDL3.txt\"")
  endif()
  add_test(NAME ${name}.license
    COMMAND sh -c "${license_check}" sh "${PROJECT_SOURCE_DIR}/LICENSE" "${arg_SDL3_LICENSE}"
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
      PASS_REGULAR_EXPRESSION "^${arg_ARCHITECTURE}\n$")
  endif()

  set(program_environment "E2E_PROGRAM=${exe}" ${arg_ENVIRONMENT})
  add_e2e_variant(PREFIX ${name} FIXTURES ${fixture}
    ENVIRONMENT ${program_environment})
endfunction()
