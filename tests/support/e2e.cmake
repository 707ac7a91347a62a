# An empty value after a keyword is a value (an empty FILTER is no filter), on CMake 3.31 as on
# 3.25, without the warning of CMake 3.31 that the setting is not chosen.
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()

# discover_e2e_tests(TARGET [PREFIX prefix] [FIXTURES fixture...] [ENVIRONMENT NAME=VALUE...]
#   [DEALER command arg...]): the GoogleTest cases of TARGET, as CTest tests named PREFIX.CASE,
# which need the FIXTURES and run with the ENVIRONMENT besides E2E_ENVIRONMENT; the library path
# is cleared, so that the program loads the SDL it was built or packaged with. Which cases they
# are is the data's (tests/cases.json): the selection of "selections" for PREFIX, all without
# one, less what the target's run does not run (exclusions.h); so FILTER must be empty. Each case
# has its own X server or compositor (xvfb_display() in support/x11.h,
# private_weston_runtime_file() in support/wayland.h), so they run side by side. With DEALER, a
# CTest command that a script of the folder included before defines, each case's fixtures and
# environment are given to it instead, as DEALER's words then the case's name, the fixtures and
# the environment, in the order of discovery (the Wine set-ups' dealer,
# tests/windows/deal-setups.cmake).
function(discover_e2e_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;FILTER" "FIXTURES;ENVIRONMENT;DEALER")
  if(NOT "${arg_FILTER}" STREQUAL "")
    message(FATAL_ERROR "${target}: which cases run is a row of \"selections\" in tests/cases.json "
      "for the tests ${arg_PREFIX}, not a FILTER")
  endif()
  set(prefix ${arg_PREFIX})
  # Named after the target, which is unique, so that two targets may share a PREFIX.
  string(MAKE_C_IDENTIFIER "${target}" list_name)
  # Its cases are listed anew when the cases' data file changes (tests/cases.json).
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CASES_FILE}")
  target_compile_definitions(${target} PRIVATE "E2E_TESTS_PREFIX=\"${prefix}\"")
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    TEST_LIST ${list_name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120)
  # gtest_discover_tests flattens list-valued properties, so the fixtures and the environment
  # are set by a CTest script that runs once the discovered cases are defined.
  # A case that fails keeps its servers' logs in failed-logs/CASE of the build tree
  # (server_logs.h).
  set(all_environment ${arg_ENVIRONMENT} ${E2E_ENVIRONMENT}
    "E2E_FAILED_LOGS_DIR=${CMAKE_BINARY_DIR}/failed-logs" "E2E_TEST_PREFIX=${prefix}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${list_name}_properties.cmake")
  if(arg_DEALER)
    list(POP_FRONT arg_DEALER dealer)
    string(JOIN " " dealer_words ${arg_DEALER})
    file(GENERATE OUTPUT "${script}" CONTENT "
foreach(name IN LISTS ${list_name})
  ${dealer}(${dealer_words} \"\${name}\" \"${arg_FIXTURES}\" \"${all_environment}\")
  set_tests_properties(\"\${name}\" PROPERTIES ENVIRONMENT_MODIFICATION \"LD_LIBRARY_PATH=unset:\")
endforeach()
")
  else()
    file(GENERATE OUTPUT "${script}" CONTENT "
foreach(name IN LISTS ${list_name})
  set_tests_properties(\"\${name}\" PROPERTIES
    FIXTURES_REQUIRED \"${arg_FIXTURES}\"
    ENVIRONMENT \"${all_environment}\"
    ENVIRONMENT_MODIFICATION \"LD_LIBRARY_PATH=unset:\")
endforeach()
")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The wrong data files of tests/support/fixtures, each with the line and the message that both
# readers of the cases' data file (tests/support/case_data.cpp, tests/web/case_data.mjs) must give:
# NAME|FILE|LINE|MESSAGE.
set(CASE_DATA_FIXTURES "${CMAKE_CURRENT_LIST_DIR}/fixtures")
set(CASE_DATA_FAULTS
  "syntax_error|syntax-error.json|14|syntax error"
  "unknown_interaction|unknown-interaction.json|18|unknown interaction \"escape-release-olny\""
  "no_interaction|no-interaction.json|13|\"do\" must be a list of texts, not empty")

# add_case_data_fault_tests(PREFIX COMMAND...): for each wrong data file, a test named
# PREFIX.cases_file.rejects_NAME in which COMMAND, given the file as E2E_CASES_FILE, must fail with
# status 2 and one line: the file, the line and what is wrong.
function(add_case_data_fault_tests prefix)
  foreach(fault IN LISTS CASE_DATA_FAULTS)
    string(REPLACE "|" ";" fault "${fault}")
    list(GET fault 0 name)
    list(GET fault 1 file)
    list(GET fault 2 line)
    list(GET fault 3 message)
    set(path "${CASE_DATA_FIXTURES}/${file}")
    string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" expected "${path}:${line}: ${message}")
    add_test(NAME ${prefix}.cases_file.rejects_${name}
      COMMAND sh -c "\"$@\"; echo \"status $?\"" sh ${ARGN})
    set_tests_properties(${prefix}.cases_file.rejects_${name} PROPERTIES
      ENVIRONMENT "E2E_CASES_FILE=${path}"
      PASS_REGULAR_EXPRESSION "^${expected}[^\n]*\nstatus 2\n$")
  endforeach()
endfunction()
