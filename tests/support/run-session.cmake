# The session every test of a run starts in, pinned once for the whole run: ctest includes this
# file when it reads the tests (TEST_INCLUDE_FILES, tests/CMakeLists.txt), before it starts any,
# with TEST_SESSION_DIR set to a folder of the build tree. Whatever the user's own session is, a
# test never reaches its display, compositor or session bus, its runtime folder, its Wine
# prefix or its library settings, and writes its caches and settings into the build tree.
# TEST_RUN_PID names the ctest process, which the servers that fixtures start are tied to: an
# interrupted run (Ctrl+C, --stop-on-failure, a killed ctest) leaves none behind.

# The variables by which a program finds the user's own session (session-variables).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/session-variables" session_variables REGEX "^[A-Z]")
foreach(name IN LISTS session_variables)
  unset(ENV{${name}})
endforeach()

# The library's own settings (SDL_VIDEO_DRIVER, SDL_RENDER_DRIVER, ...): each case sets those it
# depends on.
execute_process(COMMAND env OUTPUT_VARIABLE environment)
string(REGEX MATCHALL "(^|\n)SDL_[A-Za-z0-9_]*=" sdl_settings "${environment}")
foreach(setting IN LISTS sdl_settings)
  string(REGEX REPLACE "^\n?(.*)=$" "\\1" name "${setting}")
  unset(ENV{${name}})
endforeach()

# A runtime folder of the run's own (mode 0700, as a session's is), and the base folders of the
# caches (Mesa's, fontconfig's), settings and data that libraries write.
set(ENV{XDG_RUNTIME_DIR} "${TEST_SESSION_DIR}/runtime")
file(MAKE_DIRECTORY "${TEST_SESSION_DIR}/runtime")
execute_process(COMMAND chmod 0700 "${TEST_SESSION_DIR}/runtime")
foreach(kind IN ITEMS cache config data state)
  string(TOUPPER "${kind}" upper)
  set(ENV{XDG_${upper}_HOME} "${TEST_SESSION_DIR}/${kind}")
  file(MAKE_DIRECTORY "${TEST_SESSION_DIR}/${kind}")
endforeach()

# The ctest process: the parent of the shell that prints its parent's number.
execute_process(COMMAND sh -c "echo $PPID" OUTPUT_VARIABLE run_pid
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ENV{TEST_RUN_PID} "${run_pid}")
