#!/usr/bin/env bash
# Checks one property of a Windows executable from its PE headers: pe-check.sh CHECK EXE, where
# CHECK is one of
#   format     PE32 for i386, or PE32+ for x86-64 when PE_ARCH is x86-64 (default: i386)
#   subsystem  Windows GUI (2): the program opens no console
#   imports    SDL3.dll, KERNEL32.dll and the C run-time msvcrt.dll, and no other DLL
#   entry      the ordinary main is the entry: SDL_RunApp, through which SDL's optional
#              entry-point wrapper would start the program, is not imported
#   icon       one icon group, of 16, 32, 48 and 256 px images, each of them the program's icon
#              by ICON_CHECK (tests/icon/icon_check.cpp)
#   version    version information with PROGRAM_VERSION (MAJOR.MINOR.PATCH) as the file's and
#              the product's version, in numbers and in words, PROGRAM_NAME as ProductName and
#              InternalName, PROGRAM_NAME.exe as OriginalFilename, PROGRAM_DESCRIPTION as
#              FileDescription, and a LegalCopyright
#   manifest   an application manifest (resource 1 of type 24) that parses as XML, runs asInvoker,
#              names Windows 7, 8, 8.1 and 10/11 as supported, and declares no DPI awareness
#   library    (SDL3.dll) imports only system DLLs that every Windows since 7 has, the same as
#              before it had its direct3d11 renderer: Direct3D 11 (d3d11.dll, dxgi.dll) is loaded
#              at run time, when the renderer is created, and no HLSL compiler (d3dcompiler_*.dll)
#              is imported, since its shaders are precompiled
# OBJDUMP names the objdump that reads the headers (default: MinGW-w64's for i686); wrestool and
# icotool (icoutils) read the resources, xmllint the manifest.
set -euo pipefail

readonly check=$1 exe=$2
readonly objdump=${OBJDUMP:-i686-w64-mingw32-objdump} arch=${PE_ARCH:-i386}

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

# A scratch folder for the resources taken out of the executable.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Writes the resource of TYPE (and NAME, when given) to the file $scratch/TYPE, as it is stored;
# fails when the executable has none.
resource() {
  local type=$1 what=$2 name=${3:+--name=$3}
  [ -n "$(wrestool --list "--type=$type" ${name:+"$name"} "$exe")" ] || fail "has no $what"
  wrestool --extract --raw "--type=$type" ${name:+"$name"} --output="$scratch/$type" "$exe" ||
    fail "wrestool cannot extract its $what"
}

# The string value named $1 in the version information in $scratch/16. Keys and values are
# UTF-16 strings, each key followed by its value: strings -el prints each on a line of its own.
version_string() {
  strings -el -n 1 "$scratch/16" | awk -v key="$1" 'found { print; exit } $0 == key { found = 1 }'
}

# The manifest's namespaces, of its security part and of its compatibility part, and the Windows
# versions that it must name as supported, with their supportedOS IDs.
readonly security_ns=urn:schemas-microsoft-com:asm.v3
readonly compatibility_ns=urn:schemas-microsoft-com:compatibility.v1
readonly supported_os=(
  "Windows 7|35138b9a-5d96-4fbd-8e2d-a2440225f93a"
  "Windows 8|4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"
  "Windows 8.1|1f676c76-80e1-4239-95bb-83d0f6d0da78"
  "Windows 10 and 11|8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")

# An XPath expression for the manifest's elements named $1 in the namespace $2.
elements() { printf "//*[local-name()='%s'][namespace-uri()='%s']" "$1" "$2"; }

# The value of the XPath expression $1 in the manifest $scratch/24.
manifest_value() { xmllint --xpath "$1" "$scratch/24" 2>/dev/null || true; }

case $check in
  format)
    # The optional header's magic tells PE32 (32-bit) from PE32+ (64-bit).
    case $arch in
      i386) format=PE32 magic=010b ;;
      x86-64) format=PE32+ magic=020b ;;
      *) fail "PE_ARCH is $arch, not i386 or x86-64" ;;
    esac
    grep -q "file format pei-$arch\$" <<<"$headers" || fail "is not a PE file for $arch"
    grep -Eq "^Magic[[:space:]]+${magic}[[:space:]]" <<<"$headers" ||
      fail "is not $format (optional header magic $magic)"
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
  icon)
    groups=$(wrestool --list --type=14 "$exe" | wc -l)
    [ "$groups" -gt 0 ] || fail "has no icon group"
    [ "$groups" = 1 ] || fail "has $groups icon groups, not one"
    # wrestool puts the group and the images it names back together as an .ico file.
    wrestool --extract --type=14 --output="$scratch/icon.ico" "$exe" ||
      fail "wrestool cannot extract its icon"
    sizes=$(icotool --list "$scratch/icon.ico" |
      sed -n -E 's/.*--width=([0-9]+) --height=\1 .*/\1/p' | sort -n | paste -s -d ' ')
    [ "$sizes" = "16 32 48 256" ] || fail "has icons of ${sizes:-no square size}, not 16 32 48 256 px"
    icotool --extract --output="$scratch" "$scratch/icon.ico" || fail "icotool cannot unpack its icon"
    "${ICON_CHECK:?ICON_CHECK must name the icon checker}" "$scratch"/*.png ||
      fail "holds images that are not the program's icon (above)"
    ;;
  version)
    : "${PROGRAM_VERSION:?}" "${PROGRAM_NAME:?}" "${PROGRAM_DESCRIPTION:?}"
    resource 16 "version information"
    # The numbers come first, in VS_FIXEDFILEINFO, 40 bytes in: its signature, its structure's
    # version, then the file's and the product's versions, each as two 32-bit words.
    read -r signature _ file_high file_low product_high product_low < <(
      od -An -v -w24 -tx4 -j40 -N24 "$scratch/16")
    [ "$signature" = feef04bd ] || fail "has version information without its fixed part"
    IFS=. read -r major minor patch <<<"$PROGRAM_VERSION"
    numbers=$(printf '%04x%04x %04x0000' "$major" "$minor" "$patch")
    [ "$file_high $file_low" = "$numbers" ] ||
      fail "has the file version $file_high $file_low, not $numbers ($PROGRAM_VERSION)"
    [ "$product_high $product_low" = "$numbers" ] ||
      fail "has the product version $product_high $product_low, not $numbers ($PROGRAM_VERSION)"
    for expected in "ProductName=$PROGRAM_NAME" "InternalName=$PROGRAM_NAME" \
      "FileVersion=$PROGRAM_VERSION" "ProductVersion=$PROGRAM_VERSION" \
      "OriginalFilename=$PROGRAM_NAME.exe" "FileDescription=$PROGRAM_DESCRIPTION"; do
      key=${expected%%=*}
      actual=$(version_string "$key")
      [ "$key=$actual" = "$expected" ] || fail "has $key \"$actual\", not \"${expected#*=}\""
    done
    [ -n "$(version_string LegalCopyright)" ] || fail "has no LegalCopyright"
    ;;
  manifest)
    resource 24 "application manifest (resource 1 of type 24)" 1
    xmllint --noout "$scratch/24" || fail "has a manifest that does not parse as XML (above)"
    level=$(manifest_value "string($(elements requestedExecutionLevel "$security_ns")/@level)")
    [ "$level" = asInvoker ] ||
      fail "has a manifest that requests the execution level '$level', not asInvoker"
    for os in "${supported_os[@]}"; do
      id="{${os#*|}}"
      [ "$(manifest_value "count($(elements supportedOS "$compatibility_ns")[@Id='$id'])")" = 1 ] ||
        fail "has a manifest that does not name ${os%|*} ($id) as supported"
    done
    [ "$(manifest_value "count(//*[local-name()='dpiAware' or local-name()='dpiAwareness'])")" = 0 ] ||
      fail "has a manifest that declares a DPI awareness"
    ;;
  library)
    actual=$(imported_dlls | paste -s -d ' ')
    expected="advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll"
    expected+=" setupapi.dll shell32.dll user32.dll version.dll winmm.dll"
    [ "$actual" = "$expected" ] || fail "imports ${actual:-nothing}; expected exactly $expected"
    ;;
  *)
    fail "unknown check $check (format, subsystem, imports, entry, icon, version, manifest or library)"
    ;;
esac
