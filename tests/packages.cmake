# The Linux release packages (`cpack --preset release`), each unpacked into an empty folder and
# run there: it must load the SDL it carries when SDL was built from source, the system's
# otherwise, and its executable must pass the main end-to-end cases. Included by
# tests/CMakeLists.txt when LINUX_PACKAGES names them (scripts/test does).
set(package_cases "ProgramTest.*:Drivers/*/default:Requests/*/Escape:Requests/*/CloseRequest")
string(APPEND package_cases ":Library/*/UnknownRenderDriver")

foreach(package IN LISTS LINUX_PACKAGES)
  if(package MATCHES "[.]deb$")
    set(kind deb)
    set(root usr)
  else()
    set(kind tgz)
    get_filename_component(root "${package}" NAME)
    string(REGEX REPLACE "[.]tar[.]gz$" "" root "${root}")
  endif()
  set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/linux package ${kind}")
  set(exe "${unpacked}/${root}/${CMAKE_INSTALL_BINDIR}/sdl3-window")
  add_test(NAME package.${kind}.unpack
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/unpack.sh" "${package}" "${unpacked}")
  set_tests_properties(package.${kind}.unpack PROPERTIES FIXTURES_SETUP package_${kind})

  if(bundle_sdl3)
    set(expected_sdl "${unpacked}/${root}/${sdl3_dir}")
  else()
    set(expected_sdl system)
  endif()
  add_test(NAME package.${kind}.sdl
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package-sdl.sh" "${exe}" "${expected_sdl}")
  set_tests_properties(package.${kind}.sdl PROPERTIES
    FIXTURES_REQUIRED package_${kind} ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=unset:")

  add_e2e_variant(package.${kind} "${package_cases}" package_${kind} "E2E_PROGRAM=${exe}")
endforeach()
