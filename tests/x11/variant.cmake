# add_x11_cases_executable(TARGET RUN): an executable of the X11 cases, built as the run RUN of
# the cases' data file, tests/cases.json (x11, wine, wine_without_wm or wine_x64):
# what its exclusion rows leave out of that run, it reports skipped or does not list.
function(add_x11_cases_executable target run)
  add_executable(${target} "${E2E_MAIN_SOURCE}")
  target_compile_definitions(${target} PRIVATE "E2E_RUN=\"${run}\"")
  target_link_libraries(${target} PRIVATE x11_cases)
  project_warnings(${target})
endfunction()

# add_e2e_variant(PREFIX prefix [RUN run] [FIXTURES fixture...] [ENVIRONMENT NAME=VALUE...]):
# runs the X11 cases of the data's selection for PREFIX (tests/cases.json; all without one) once
# more, as tests named PREFIX.CASE, each on an X server of its own, with the FIXTURES and the
# ENVIRONMENT besides XVFB_ENVIRONMENT -- for example against a packaged executable
# (E2E_PROGRAM), through a launcher (E2E_LAUNCHER), or under a window manager of the case's own
# (X11_WINDOW_MANAGER), as the run RUN of the cases' data file (x11 without one). Each variant
# links the cases into an executable of its own in the calling folder, where CTest discovers them;
# a pattern of the selection that matches no case, or a case that would run nowhere, fails the
# discovery, and so the build.
function(add_e2e_variant)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;RUN" "FIXTURES;ENVIRONMENT")
  string(MAKE_C_IDENTIFIER "${arg_PREFIX}" name)
  if(NOT arg_RUN)
    set(arg_RUN x11)
  endif()
  add_x11_cases_executable(${name}_test ${arg_RUN})
  discover_e2e_tests(${name}_test PREFIX "${arg_PREFIX}"
    FIXTURES ${arg_FIXTURES} ENVIRONMENT ${XVFB_ENVIRONMENT} ${arg_ENVIRONMENT})
endfunction()
