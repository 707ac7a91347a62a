# The 32-bit Windows x86 build, tested from its release ZIP: the executable's PE headers, and the
# end-to-end cases of x11_test run under Wine on the tests' Xvfb. Included by tests/CMakeLists.txt
# when WINDOWS_PACKAGE names the ZIP (scripts/test builds it with `cpack --preset windows`).
find_program(MINGW_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
find_program(MINGW_CXX NAMES i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++ REQUIRED)
find_program(WINE NAMES wine REQUIRED)

# Unpacked, as a user would, into an empty folder whose name has a space in it.
get_filename_component(windows_package_name "${WINDOWS_PACKAGE}" NAME_WLE)
set(windows_unpacked "${CMAKE_CURRENT_BINARY_DIR}/windows package/${windows_package_name}")
set(windows_exe "${windows_unpacked}/sdl3-window.exe")
add_test(NAME windows.package.unpack
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/unpack.sh" "${WINDOWS_PACKAGE}"
    "${CMAKE_CURRENT_BINARY_DIR}/windows package")
set_tests_properties(windows.package.unpack PROPERTIES FIXTURES_SETUP windows_unpacked)

# The executable and the one DLL it needs side by side, with SDL's licence; nothing else.
add_test(NAME windows.package.contents
  COMMAND sh -c "LC_ALL=C ls -A \"$1\" | paste -s -d ' '" sh "${windows_unpacked}")
set_tests_properties(windows.package.contents PROPERTIES
  FIXTURES_REQUIRED windows_unpacked
  PASS_REGULAR_EXPRESSION "^LICENSE-SDL3.txt SDL3.dll sdl3-window.exe\n$")

foreach(check IN ITEMS format subsystem imports entry)
  add_test(NAME windows.exe.${check}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/pe-check.sh" ${check} "${windows_exe}")
  set_tests_properties(windows.exe.${check} PROPERTIES
    FIXTURES_REQUIRED windows_unpacked ENVIRONMENT "OBJDUMP=${MINGW_OBJDUMP}")
endforeach()

# Each check rejects an executable built the wrong way, with the fault named:
# add_pe_fixture(NAME CHECK MESSAGE_REGEX COMPILER_FLAGS...).
set(pe_fixture_source "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/pe_fixture.cpp")
set(pe_fixture_exes)
function(add_pe_fixture name check message)
  set(exe "${CMAKE_CURRENT_BINARY_DIR}/pe_fixture_${name}.exe")
  add_custom_command(OUTPUT "${exe}"
    COMMAND "${MINGW_CXX}" ${ARGN} "-I${WINDOWS_SDL3_PREFIX}/include" "${pe_fixture_source}"
      -o "${exe}" "-L${WINDOWS_SDL3_PREFIX}/lib" -lSDL3
    DEPENDS "${pe_fixture_source}" VERBATIM)
  set(pe_fixture_exes ${pe_fixture_exes} "${exe}" PARENT_SCOPE)
  add_test(NAME windows.exe.${check}.rejects_${name}
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/pe-check.sh" ${check} "${exe}")
  set_tests_properties(windows.exe.${check}.rejects_${name} PROPERTIES
    ENVIRONMENT "OBJDUMP=${MINGW_OBJDUMP}" PASS_REGULAR_EXPRESSION "${message}")
endfunction()
set(static_runtime -static-libgcc -static-libstdc++)
add_pe_fixture(console_program subsystem "has subsystem 3, not 2" ${static_runtime})
add_pe_fixture(shared_runtime imports "imports [^;]*libgcc_s_dw2-1.dll libstdc[+][+]-6.dll" -mwindows)
add_pe_fixture(sdl_main entry "imports SDL_RunApp" -mwindows ${static_runtime} -DWITH_SDL_MAIN)
add_custom_target(pe_fixtures ALL DEPENDS ${pe_fixture_exes})

# The end-to-end cases, run by x11_test against the unpacked executable under Wine, in a
# throw-away Wine prefix that a fixture makes before them and removes after them.
set(WINE_PREFIX_DIR "${CMAKE_CURRENT_BINARY_DIR}/wine-prefix")
add_test(NAME wine.prefix.start
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-prefix.sh" start "${WINE_PREFIX_DIR}")
add_test(NAME wine.prefix.stop
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/wine-prefix.sh" stop "${WINE_PREFIX_DIR}")
set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine_prefix)

# The cases that Wine cannot deliver, each with the reason; each is registered as a test that
# prints its reason and is reported as skipped.
set(wine_left_out
  "Requests/QuitTest.EndsWithStatusZero/SIGTERM|Windows has no POSIX signals: Wine itself ends the process on SIGTERM, before the program or the library sees it"
  "Requests/QuitTest.EndsWithStatusZero/SIGINT|Windows has no POSIX signals: Wine turns SIGINT into a console's Ctrl+C event, and a GUI program has no console"
  "Library/StartupFailureTest.LogsOneMessageAndEndsWithStatusOne/NoDisplayAtAll|Windows always has a desktop: without DISPLAY Wine falls back to its own null display driver (Window creation error), and the Wine session it starts has no display for the cases after it"
  "Arguments/CommandLineTest.ChangesNothing/VeryLongWord|a Windows command line holds at most 32767 characters, and Wine refuses to start a program with a 100000-character argument")
set(wine_filter)
foreach(case IN LISTS wine_left_out)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 reason)
  list(APPEND wine_filter "${name}")
  add_test(NAME wine.${name} COMMAND "${CMAKE_COMMAND}" -E echo "left out under Wine: ${reason}")
  set_tests_properties(wine.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "left out under Wine")
endforeach()
list(JOIN wine_filter ":" wine_filter)

set(wine_environment
  "E2E_PROGRAM=${windows_exe}"
  "E2E_LAUNCHER=${WINE}"
  "E2E_VIDEO_DRIVER=windows"
  "WINEPREFIX=${WINE_PREFIX_DIR}"
  # The program's log reaches only the debugger output, which warn+seh shows on standard error.
  "WINEDEBUG=-all,warn+seh"
  "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
add_e2e_variant(wine "-${wine_filter}" "wine_prefix;windows_unpacked" "${wine_environment}")
