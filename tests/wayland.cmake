# The Wayland end-to-end tests: the same program on the tests' own headless Weston, with no X
# display. Included by tests/CMakeLists.txt; uses its test_support library.
find_package(PkgConfig REQUIRED)
# Weston's library carries its major version in its name: 10 on Debian 12, 14 on Debian 13.
pkg_search_module(LIBWESTON REQUIRED IMPORTED_TARGET
  libweston-14 libweston-13 libweston-12 libweston-11 libweston-10)
# Before libweston 12, the desktop surfaces were a library of their own.
pkg_search_module(LIBWESTON_DESKTOP IMPORTED_TARGET libweston-desktop-11 libweston-desktop-10)
find_package(PNG REQUIRED)

# The compositor module that gives the headless Weston a keyboard, and the tests a way to press
# its keys and to ask a window to close.
add_library(weston_control MODULE weston_control.cpp)
target_compile_features(weston_control PRIVATE cxx_std_20)
target_link_libraries(weston_control PRIVATE PkgConfig::LIBWESTON)
if(LIBWESTON_DESKTOP_FOUND)
  target_link_libraries(weston_control PRIVATE PkgConfig::LIBWESTON_DESKTOP)
endif()
# Weston loads it into its own process, which has no sanitizer run time.
target_compile_options(weston_control PRIVATE -fno-sanitize=all)
target_link_options(weston_control PRIVATE -fno-sanitize=all)

set(WESTON_DIR "${CMAKE_CURRENT_BINARY_DIR}/weston")

# The tests' own compositor, started once for all the tests that need it and stopped after them.
add_test(NAME weston.start COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/weston.sh" start "${WESTON_DIR}"
  "$<TARGET_FILE:weston_control>")
add_test(NAME weston.stop COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/weston.sh" stop "${WESTON_DIR}")
set_tests_properties(weston.start PROPERTIES FIXTURES_SETUP weston)
set_tests_properties(weston.stop PROPERTIES FIXTURES_CLEANUP weston)

add_library(wayland_support STATIC support/wayland.cpp)
target_link_libraries(wayland_support PUBLIC test_support PNG::PNG)

add_executable(wayland_test wayland_test.cpp)
target_link_libraries(wayland_test PRIVATE wayland_support GTest::gtest_main)
target_compile_definitions(wayland_test PRIVATE
  SDL3_WINDOW_PROGRAM="$<TARGET_FILE:sdl3-window>"
  WESTON_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/weston.sh"
  WESTON_CONTROL_MODULE="$<TARGET_FILE:weston_control>")
add_dependencies(wayland_test sdl3-window weston_control)
# The tests share one compositor, its screenshots and its keyboard, so they take turns.
gtest_discover_tests(wayland_test
  TEST_PREFIX "wayland."
  NO_PRETTY_VALUES
  DISCOVERY_TIMEOUT 30
  PROPERTIES
    FIXTURES_REQUIRED weston
    RESOURCE_LOCK weston
    TIMEOUT 120
    ENVIRONMENT "WESTON_RUNTIME_FILE=${WESTON_DIR}/runtime")
