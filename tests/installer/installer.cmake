# The Windows installers, x86 under 32-bit Wine and x64 under 64-bit Wine, each run silently in a
# Wine prefix of its own, so that what they leave there is theirs alone (installer.sh): the files,
# the Start menu's shortcut, the uninstall entry and the licence page's text, a run over a running
# program, the uninstaller, a second run over a damaged install and one into another folder, an
# install for all users; and the x11 cases under Wine
# against the installed program. Included by tests/windows/CMakeLists.txt, whose Wine set-ups,
# fixtures and compiler flags the cases use; the installers are those that WINDOWS_INSTALLER and
# WINDOWS_X64_INSTALLER name (the platforms windows-x86-installer and windows-x64-installer of
# tests/platforms.txt: scripts/test makes them with `cpack --preset windows-installer` and
# `cpack --preset windows-x64-installer`).

# add_installer_check(NAME ARGS...): installer.sh ARGS as the test SUITE.NAME, with the
# environment and the fixtures that its caller, add_installer_tests, has in environment and needs;
# one at a time in the prefix.
function(add_installer_check name)
  add_test(NAME ${suite}.${name} COMMAND "${script}" ${ARGN})
  set_tests_properties(${suite}.${name} PROPERTIES ENVIRONMENT "${environment}"
    FIXTURES_REQUIRED "${needs}" RESOURCE_LOCK ${suite}_prefix TIMEOUT 240)
endfunction()

# add_installer_tests(SUITE suite INSTALLER installer ZIP suite BUILD_DIR dir WINEARCH winearch
#   WINE wine COMPILER compiler RUN run): the tests of INSTALLER, made in the build tree
# BUILD_DIR, named SUITE.*: in a prefix of WINEARCH that the Wine loader WINE runs, compared with
# the unpacked ZIP of the windows tests' suite ZIP, with the shortcut reader built by COMPILER,
# and the x11 cases on the Wine set-ups of RUN (tests/cases.json's selection for SUITE.wine).
function(add_installer_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
    "SUITE;INSTALLER;ZIP;BUILD_DIR;WINEARCH;WINE;COMPILER;RUN" "")
  set(suite ${arg_SUITE})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${suite}")
  set(script "${PROJECT_SOURCE_DIR}/tests/installer/installer.sh")
  # Where the checks install: a folder with a space and a letter beyond ASCII in its name.
  set(folder "${dir}/Jeux vidéo/sdl3-window")
  set(moved_folder "${dir}/Autre dossier/sdl3-window")
  set(registry_view 32)
  if(arg_WINEARCH STREQUAL "win64")
    set(registry_view 64)
  endif()

  set(reader "${dir}/shortcut_reader.exe")
  add_custom_command(OUTPUT "${reader}"
    COMMAND "${arg_COMPILER}" ${fixture_flags} -municode
      "${PROJECT_SOURCE_DIR}/tests/installer/shortcut_reader.cpp" -o "${reader}" ${static_runtime}
      -lole32 -luuid
    DEPENDS "${PROJECT_SOURCE_DIR}/tests/installer/shortcut_reader.cpp" VERBATIM)
  string(MAKE_C_IDENTIFIER "${suite}_shortcut_reader" reader_target)
  add_custom_target(${reader_target} ALL DEPENDS "${reader}")

  add_test(NAME ${suite}.prefix.start
    COMMAND "${PROJECT_SOURCE_DIR}/tests/windows/wine-prefix.sh" start "${dir}/prefix")
  add_test(NAME ${suite}.prefix.stop
    COMMAND "${PROJECT_SOURCE_DIR}/tests/windows/wine-prefix.sh" stop "${dir}/prefix")
  set_tests_properties(${suite}.prefix.start PROPERTIES FIXTURES_SETUP ${suite}_prefix
    ENVIRONMENT "WINEARCH=${arg_WINEARCH};WINE=${arg_WINE}")
  set_tests_properties(${suite}.prefix.stop PROPERTIES FIXTURES_CLEANUP ${suite}_prefix
    ENVIRONMENT "WINEARCH=${arg_WINEARCH};WINE=${arg_WINE}")
  add_test(NAME ${suite}.xvfb.start COMMAND "${XVFB_SCRIPT}" start "${dir}/xvfb")
  add_test(NAME ${suite}.xvfb.stop COMMAND "${XVFB_SCRIPT}" stop "${dir}/xvfb")
  set_tests_properties(${suite}.xvfb.start PROPERTIES FIXTURES_SETUP ${suite}_xvfb)
  set_tests_properties(${suite}.xvfb.stop PROPERTIES FIXTURES_CLEANUP ${suite}_xvfb)

  get_filename_component(zip_dir "${${arg_ZIP}_exe}" DIRECTORY)
  set(environment "WINEPREFIX=${dir}/prefix" "WINE=${arg_WINE}" "INSTALLER=${arg_INSTALLER}"
    "READER=${reader}" "ZIP_DIR=${zip_dir}" "VERSION=${PROJECT_VERSION}"
    "PUBLISHER=${CPACK_PACKAGE_VENDOR}" "REGISTRY_VIEW=${registry_view}" "STATE_DIR=${dir}/state"
    "XVFB_DISPLAY_FILE=${dir}/xvfb/display")
  set(needs ${suite}_prefix ${suite}_xvfb ${arg_ZIP}_unpacked)
  add_installer_check(licence_page licence "${arg_BUILD_DIR}/installer-license.txt")
  # One install for the checks that only look, and the cases that run the installed program.
  add_installer_check(install install "${folder}")
  add_installer_check(uninstall uninstall "${folder}")
  set_tests_properties(${suite}.install PROPERTIES FIXTURES_SETUP ${suite}_installed)
  set_tests_properties(${suite}.uninstall PROPERTIES FIXTURES_CLEANUP ${suite}_installed)
  list(APPEND needs ${suite}_installed)
  add_installer_check(installed.files files "${folder}")
  add_installer_check(installed.shortcut shortcut "${folder}")
  add_installer_check(installed.entry entry "${folder}")
  add_installer_check(installed.while_running while-running "${folder}")
  string(MAKE_C_IDENTIFIER "${suite}_wine_test" cases_target)
  add_wine_variant(TARGET ${cases_target} PREFIX ${suite}.wine RUN ${arg_RUN}
    FIXTURES ${suite}_installed ENVIRONMENT "E2E_PROGRAM=${folder}/sdl3-window.exe")

  # Installs of their own, each removed at its end, after the one above.
  list(REMOVE_ITEM needs ${suite}_installed)
  add_installer_check(current_user current-user "${moved_folder}")
  add_installer_check(all_users all-users)
  set_tests_properties(${suite}.current_user ${suite}.all_users PROPERTIES
    DEPENDS ${suite}.uninstall)
endfunction()

# add_installer_suite(x86|x64): the installer tests of that architecture, when its installer is
# given: the suite installer (x86) or installer-x64.
function(add_installer_suite arch)
  if(arch STREQUAL "x64" AND WINDOWS_X64_INSTALLER)
    add_installer_tests(SUITE installer-x64 INSTALLER "${WINDOWS_X64_INSTALLER}" ZIP windows-x64
      BUILD_DIR "${WINDOWS_X64_BUILD_DIR}" WINEARCH win64 WINE "${WINE64}"
      COMPILER "${MINGW64_CXX}" RUN wine_x64)
  elseif(arch STREQUAL "x86" AND WINDOWS_INSTALLER)
    add_installer_tests(SUITE installer INSTALLER "${WINDOWS_INSTALLER}" ZIP windows
      BUILD_DIR "${WINDOWS_BUILD_DIR}" WINEARCH win32 WINE "${WINE}" COMPILER "${MINGW_CXX}"
      RUN wine)
  endif()
endfunction()
