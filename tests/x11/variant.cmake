# add_e2e_variant(PREFIX FILTER FIXTURES ENVIRONMENT): runs the X11 cases that match the
# GoogleTest FILTER once more, as tests named PREFIX.CASE, each on an X server of its own, with
# the given fixtures and environment besides XVFB_ENVIRONMENT -- for example against a packaged
# executable (E2E_PROGRAM) or through a launcher (E2E_LAUNCHER). Each variant links the cases
# into an executable of its own in the calling folder, where CTest discovers them.
function(add_e2e_variant prefix filter fixtures environment)
  string(MAKE_C_IDENTIFIER "${prefix}" name)
  add_executable(${name}_test)
  target_link_libraries(${name}_test PRIVATE x11_cases)
  discover_e2e_tests(${name}_test "${prefix}" "${filter}" "" "${fixtures}"
    "${XVFB_ENVIRONMENT};${environment}")
endfunction()
