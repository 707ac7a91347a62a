# shellcheck shell=bash
# shellcheck disable=SC2154 # repo_root is lib.sh's
# The platforms of tests/platforms.txt for scripts/test: their stages, the settings that the test
# build gets for those that were built, and the suites of the others, named in the verdict as not
# run. Sourced by scripts/test after lib.sh and verdict.sh, never run alone.

readonly platform_table=$repo_root/tests/platforms.txt
# The platforms' names in the table's order, and each one's fields as "PLATFORM:KEY".
platforms=()
declare -A platform_fields=()

# Reads the table into platforms and platform_fields: "key: value" lines, a line that starts with
# blanks continuing the one before it, and "-" for none.
read_platform_table() {
  local line key value platform='' number=0 words
  [ -f "$platform_table" ] || die "$platform_table is missing; it lists the platforms to build"
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    case $line in
      '' | '#'*) continue ;;
      [[:blank:]]*)
        [ -n "${key:-}" ] || die "tests/platforms.txt:$number: a continued line with no key before it"
        read -r -a words <<<"$line"
        platform_fields[$platform:$key]+=" ${words[*]}"
        continue
        ;;
    esac
    [[ $line =~ ^([a-z0-9]+):\ *(.*)$ ]] ||
      die "tests/platforms.txt:$number: not a \"key: value\" line: $line"
    key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
    [ "$value" != - ] || value=''
    if [ "$key" = platform ]; then
      platform=$value
      platforms+=("$platform")
    fi
    [ -n "$platform" ] || die "tests/platforms.txt:$number: a key before the first platform"
    platform_fields[$platform:$key]=$value
  done <"$platform_table"
}

# The field KEY of PLATFORM, one word a line.
platform_words() { # PLATFORM KEY
  local words
  read -r -a words <<<"${platform_fields[$1:$2]:-}"
  [ ${#words[@]} -eq 0 ] || printf '%s\n' "${words[@]}"
}

# The first word of the field KEY of PLATFORM: the name of the stage in its sdl3 or build field.
platform_first_word() { # PLATFORM KEY
  local words
  read -r -a words <<<"${platform_fields[$1:$2]:-}"
  printf '%s' "${words[0]:-}"
}

# The stages of PLATFORM that its suites need, in the order they run: its install and SDL stages,
# those of other platforms that it needs, its build stage.
platform_stages() { # PLATFORM
  platform_words "$1" install
  platform_first_word "$1" sdl3 && echo
  platform_words "$1" needs
  platform_first_word "$1" build && echo
}

# Runs COMMAND as the stage NAME unless an earlier platform ran it: run_stage_once NAME NEEDS
# COMMAND [ARGS...].
run_stage_once() {
  [ -n "$(stage_outcome "$1")" ] || run_stage "$@"
}

# Every platform's stages, a kind at a time, so that all that is installed comes first: the
# install stages, then the SDL stages, each after its platform's install stages, then the build
# stages, each after its platform's SDL stage (or its install stages, when it has none) and the
# stages of other platforms that it needs.
run_platform_stages() {
  local platform stage sdl3 needs words
  for platform in "${platforms[@]}"; do
    for stage in $(platform_words "$platform" install); do
      run_stage_once "$stage" "" "install_${stage//-/_}"
    done
  done
  for platform in "${platforms[@]}"; do
    read -r -a words <<<"${platform_fields[$platform:sdl3]:-}"
    [ ${#words[@]} -eq 0 ] || run_stage_once "${words[0]}" "${platform_fields[$platform:install]:-}" \
      "${words[@]:1}"
  done
  for platform in "${platforms[@]}"; do
    read -r -a words <<<"${platform_fields[$platform:build]:-}"
    [ ${#words[@]} -gt 0 ] || continue
    sdl3=$(platform_first_word "$platform" sdl3)
    needs="${sdl3:-${platform_fields[$platform:install]:-}} ${platform_fields[$platform:needs]:-}"
    run_stage_once "${words[0]}" "$needs" "${words[@]:1}"
  done
}

# Why PLATFORM was not built ("needs NAME, which failed"), or nothing when it was.
platform_unmet_need() { # PLATFORM
  local stage unmet
  for stage in $(platform_stages "$1"); do
    unmet=$(unmet_need "$stage")
    [ -z "$unmet" ] || { printf '%s' "$unmet"; return 0; }
  done
}

# The test build's settings, one -DNAME=VALUE a line: each platform's when it was built, and
# empty when it was not, since a build tree keeps what an earlier run gave it.
platform_settings() {
  local platform unmet setting name value
  for platform in "${platforms[@]}"; do
    unmet=$(platform_unmet_need "$platform")
    for setting in $(platform_words "$platform" settings); do
      name=${setting%%=*} value=${setting#*=}
      if [ -n "$unmet" ]; then
        value=''
      elif [[ $value == '$'* ]]; then
        value=${value#'$'}
        value=${!value:-}
      else
        value=$repo_root/$value
      fi
      printf -- '-D%s=%s\n' "$name" "$value"
    done
  done
}

# Names each suite of the platforms that were not built as not run, with why (verdict.sh).
record_platforms_left_out() {
  local platform unmet suite
  for platform in "${platforms[@]}"; do
    unmet=$(platform_unmet_need "$platform")
    [ -n "$unmet" ] || continue
    for suite in $(platform_words "$platform" suites); do
      record_suite_left_out "$suite" "$unmet"
    done
  done
}

# Sources the scripts that the platforms name, each once.
source_platform_scripts() {
  local platform script sourced=' '
  for platform in "${platforms[@]}"; do
    for script in $(platform_words "$platform" scripts); do
      [[ $sourced != *" $script "* ]] || continue
      [ -f "$repo_root/$script" ] || die "tests/platforms.txt: $platform names $script, which is missing"
      # shellcheck source=/dev/null
      source "$repo_root/$script"
      sourced+="$script "
    done
  done
}

read_platform_table
source_platform_scripts
