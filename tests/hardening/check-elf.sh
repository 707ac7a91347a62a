#!/usr/bin/env bash
# Fails unless the program's ELF is hardened: check-elf.sh PROGRAM COMPILE_COMMANDS_JSON
# The binary shows PIE, RELRO, immediate binding, a stack that cannot execute and the stack
# protector; _FORTIFY_SOURCE leaves no mark in a binary that calls no fortifiable function, so it
# is read from the compile command that built the program's main.cpp.
set -euo pipefail
program=${1:?usage: check-elf.sh PROGRAM COMPILE_COMMANDS_JSON}
commands=${2:?usage: check-elf.sh PROGRAM COMPILE_COMMANDS_JSON}
failures=0

check() {
  local what=$1; shift
  if "$@"; then
    echo "ok:   $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

header=$(readelf --file-header --wide "$program")
segments=$(readelf --program-headers --wide "$program")
dynamic=$(readelf --dynamic --wide "$program")
symbols=$(readelf --dyn-syms --wide "$program")

check "position-independent executable (ELF type DYN)" \
  grep -q 'Type: *DYN' <<<"$header"
check "PIE flag in the dynamic section" grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic"
check "read-only relocations (a GNU_RELRO segment)" grep -q 'GNU_RELRO' <<<"$segments"
check "immediate binding (BIND_NOW, or the NOW flag)" \
  grep -Eq 'BIND_NOW|FLAGS.* NOW' <<<"$dynamic"
check "a stack that cannot execute (GNU_STACK without E)" \
  grep -Eq 'GNU_STACK +(0x[0-9a-f]+ +){5}RW +' <<<"$segments"
# -fstack-protector-strong guards every function with an array or an address-taken local;
# process_event's SDL_Event is one, so the guard's failure path must be linked.
check "the stack protector (__stack_chk_fail referenced)" grep -q '__stack_chk_fail' <<<"$symbols"
main_command=$(grep -F 'CMakeFiles/sdl3-window.dir/main.cpp.o' "$commands" || true)
check "_FORTIFY_SOURCE=2 in the compile command of main.cpp" \
  grep -q -- '-D_FORTIFY_SOURCE=2' <<<"$main_command"

[ "$failures" -eq 0 ] || { echo "$failures hardening check(s) failed for $program"; exit 1; }
