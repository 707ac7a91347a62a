include_guard(GLOBAL)
# GCC's and Clang's warnings of the project, also for the files that a custom command compiles
# with another compiler than the build's (tests/windows/ builds its fixtures with MinGW-w64).
set(project_warning_flags
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wformat=2
  -Wmissing-declarations -Wnull-dereference -Wdouble-promotion)

# The warnings every C++ target of the project compiles with: the program, its tests, the bench
# and the fixtures. Whether they are errors is the build's choice (CMAKE_COMPILE_WARNING_AS_ERROR,
# on in the presets that the test command uses).
function(project_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE ${project_warning_flags})
  endif()
endfunction()
