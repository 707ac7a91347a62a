# shellcheck shell=bash
# For the scripts that run the program outside ctest (bench/run, tests/robustness/run), the same
# private session as every test's under ctest (run-session.cmake); sourced, never run alone.

# Clears the variables of the user's session (session-variables) and the library's settings
# (SDL_*), and gives this process and its children a runtime folder and XDG homes in DIR.
enter_private_session() { # DIR
  local name
  while read -r name; do
    case $name in [A-Z]*) unset "$name" ;; esac
  done <"$(dirname "${BASH_SOURCE[0]}")/session-variables"
  while read -r name; do unset "$name"; done < <(compgen -v SDL_ || true)
  mkdir -p "$1/cache" "$1/config" "$1/data" "$1/state"
  [ -d "$1/runtime" ] || mkdir -m 0700 "$1/runtime"
  export XDG_RUNTIME_DIR=$1/runtime XDG_CACHE_HOME=$1/cache XDG_CONFIG_HOME=$1/config \
    XDG_DATA_HOME=$1/data XDG_STATE_HOME=$1/state
}
