#!/usr/bin/env bash
# Checks one property of a Windows executable from its PE headers: pe-check.sh CHECK EXE, where
# CHECK is one of
#   format     PE32 for i386
#   subsystem  Windows GUI (2): the program opens no console
#   imports    SDL3.dll, KERNEL32.dll and the C run-time msvcrt.dll, and no other DLL
#   entry      the ordinary main is the entry: SDL_RunApp, through which SDL's optional
#              entry-point wrapper would start the program, is not imported
#   library    (SDL3.dll) imports only system DLLs that every Windows since 7 has, the same as
#              before it had its direct3d11 renderer: Direct3D 11 (d3d11.dll, dxgi.dll) is loaded
#              at run time, when the renderer is created, and no HLSL compiler (d3dcompiler_*.dll)
#              is imported, since its shaders are precompiled
# OBJDUMP names the objdump that reads it (default: MinGW-w64's for i686).
set -euo pipefail

readonly check=$1 exe=$2
readonly objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

fail() { printf '%s: %s\n' "$exe" "$*" >&2; exit 1; }

headers=$("$objdump" -p "$exe") || fail "$objdump cannot read it"

# The DLLs the executable imports, lower case, one a line, sorted.
imported_dlls() {
  sed -n -E 's/^[[:space:]]*DLL Name: (.*)$/\1/p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort
}

# The functions it imports from the DLL named $1 (as objdump spells it), one a line. Each DLL's
# list starts with a line of column names, which differ between binutils versions
#   vma:  Hint/Ord Member-Name Bound-To                 (2.40, Debian 12)
#   vma:     Ordinal  Hint  Member-Name  Bound-To       (2.44, Debian 13)
# so the name is taken from the column headed Member-Name.
imported_functions() {
  awk -v dll="$1" '
    /^[[:space:]]*DLL Name: / { in_dll = ($3 == dll); name_column = 0; next }
    in_dll && /^[[:space:]]*$/ { in_dll = 0 }
    in_dll && $1 == "vma:" {
      for (i = 2; i <= NF; i++) if ($i == "Member-Name") name_column = i
      next
    }
    in_dll && name_column && $1 ~ /^[0-9a-f]+$/ && NF >= name_column { print $name_column }' <<<"$headers"
}

case $check in
  format)
    grep -q 'file format pei-i386$' <<<"$headers" || fail "is not a PE file for i386"
    grep -Eq '^Magic[[:space:]]+010b[[:space:]]' <<<"$headers" || fail "is not PE32 (optional header magic 010b)"
    ;;
  subsystem)
    subsystem=$(sed -n -E 's/^Subsystem[[:space:]]+([0-9a-f]+).*$/\1/p' <<<"$headers")
    [ -n "$subsystem" ] || fail "has no subsystem in its optional header"
    [ $((16#$subsystem)) = 2 ] || fail "has subsystem $((16#$subsystem)), not 2 (Windows GUI)"
    ;;
  imports)
    actual=$(imported_dlls | paste -s -d ' ')
    [ "$actual" = "kernel32.dll msvcrt.dll sdl3.dll" ] ||
      fail "imports ${actual:-nothing}; expected exactly SDL3.dll, KERNEL32.dll and msvcrt.dll"
    ;;
  entry)
    functions=$(imported_functions SDL3.dll)
    # An empty list would mean the import table was not read, not that the check passed.
    grep -qx SDL_Init <<<"$functions" || fail "imports no SDL_Init from SDL3.dll; is it the program?"
    if grep -qx SDL_RunApp <<<"$functions"; then
      fail "imports SDL_RunApp: SDL's entry-point wrapper (SDL_main.h) starts it, not its own main"
    fi
    ;;
  library)
    actual=$(imported_dlls | paste -s -d ' ')
    expected="advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll"
    expected+=" setupapi.dll shell32.dll user32.dll version.dll winmm.dll"
    [ "$actual" = "$expected" ] || fail "imports ${actual:-nothing}; expected exactly $expected"
    ;;
  *)
    fail "unknown check $check (format, subsystem, imports, entry or library)"
    ;;
esac
