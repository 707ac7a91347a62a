# add_e2e_variant(PREFIX FILTER FIXTURES ENVIRONMENT): runs x11_test's cases that match the
# GoogleTest FILTER once more, as tests named PREFIX.CASE, with the given fixtures (besides the
# Xvfb) and environment (besides the Xvfb's display) -- for example against a packaged
# executable (E2E_PROGRAM) or through Wine (E2E_LAUNCHER).
function(add_e2e_variant prefix filter fixtures environment)
  string(MAKE_C_IDENTIFIER "${prefix}" list_name)
  gtest_discover_tests(x11_test
    TEST_PREFIX "${prefix}."
    TEST_FILTER "${filter}"
    TEST_LIST ${list_name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 30
    PROPERTIES RESOURCE_LOCK x_server TIMEOUT 120)
  # gtest_discover_tests flattens list-valued properties, so the fixtures and the environment
  # are set by a CTest script that runs once the discovered cases are defined.
  set(all_fixtures xvfb ${fixtures})
  set(all_environment "XVFB_DISPLAY_FILE=${XVFB_DIR}/display" ${environment})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${list_name}_properties.cmake")
  file(CONFIGURE OUTPUT "${script}" @ONLY CONTENT [[
foreach(name IN LISTS @list_name@)
  set_tests_properties("${name}" PROPERTIES
    FIXTURES_REQUIRED "@all_fixtures@"
    ENVIRONMENT "@all_environment@"
    ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=unset:")
endforeach()
]])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
