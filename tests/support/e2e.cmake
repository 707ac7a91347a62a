# discover_e2e_tests(TARGET PREFIX FILTER PROPERTIES FIXTURES ENVIRONMENT): the GoogleTest cases
# of TARGET that match FILTER ("" for all), as CTest tests named PREFIX.CASE. Each case has its
# own X server or compositor (xvfb_display() in support/x11.h, shared_weston_runtime_file() in
# support/wayland.h), so they run side by side. They get the test PROPERTIES (NAME VALUE pairs
# of single values, such as the Wine cases' RESOURCE_GROUPS, which hand each case one set-up of
# a pool; "" for none), need the FIXTURES (a list), and run with the ENVIRONMENT (a list of
# NAME=VALUE) besides E2E_ENVIRONMENT; the library path is cleared, so that the program loads the
# SDL it was built or packaged with.
function(discover_e2e_tests target prefix filter properties fixtures environment)
  # Named after the target, which is unique, so that two targets may share a PREFIX.
  string(MAKE_C_IDENTIFIER "${target}" list_name)
  set(filter_args)
  if(filter)
    set(filter_args TEST_FILTER "${filter}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    ${filter_args}
    TEST_LIST ${list_name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties} TIMEOUT 120)
  # gtest_discover_tests flattens list-valued properties, so the fixtures and the environment
  # are set by a CTest script that runs once the discovered cases are defined.
  # A case that fails keeps its servers' logs in failed-logs/CASE of the build tree
  # (server_logs.h).
  set(all_environment ${environment} ${E2E_ENVIRONMENT}
    "E2E_FAILED_LOGS_DIR=${CMAKE_BINARY_DIR}/failed-logs" "E2E_TEST_PREFIX=${prefix}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${list_name}_properties.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT "
foreach(name IN LISTS ${list_name})
  set_tests_properties(\"\${name}\" PROPERTIES
    FIXTURES_REQUIRED \"${fixtures}\"
    ENVIRONMENT \"${all_environment}\"
    ENVIRONMENT_MODIFICATION \"LD_LIBRARY_PATH=unset:\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
