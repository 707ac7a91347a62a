# Prints the names of the set-up and tear-down steps among the tests that TESTS_JSON describes
# (the output of `ctest --show-only=json-v1`), one a line: the tests with FIXTURES_SETUP or
# FIXTURES_CLEANUP. scripts/verdict.sh counts them apart from the cases:
#   cmake -D tests_json=FILE -P scripts/fixture-tests.cmake
# cmake-lint 0.6.13 predates string(JSON) (CMake 3.19) and takes its arguments for a wrong form.
# cmake-lint: disable=E1120
if(NOT tests_json)
  message(FATAL_ERROR "usage: cmake -D tests_json=FILE -P scripts/fixture-tests.cmake")
endif()
file(READ "${tests_json}" json)
string(JSON tests GET "${json}" tests)
string(JSON count LENGTH "${tests}")
set(steps "")
math(EXPR last "${count} - 1")
# foreach(RANGE -1) would run once.
if(count EQUAL 0)
  return()
endif()
foreach(index RANGE ${last})
  # Each test alone, so that its name and properties are read from its few lines, not the whole.
  string(JSON test GET "${tests}" ${index})
  string(JSON properties ERROR_VARIABLE no_properties GET "${test}" properties)
  if(no_properties)
    continue()
  endif()
  string(JSON property_count LENGTH "${properties}")
  if(property_count EQUAL 0)
    continue()
  endif()
  math(EXPR last_property "${property_count} - 1")
  foreach(property RANGE ${last_property})
    string(JSON property_name GET "${properties}" ${property} name)
    if(property_name MATCHES "^FIXTURES_(SETUP|CLEANUP)$")
      string(JSON name GET "${test}" name)
      list(APPEND steps "${name}")
      break()
    endif()
  endforeach()
endforeach()
# message() writes to standard error; the list goes to standard output.
if(steps)
  list(JOIN steps "\n" text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
endif()
