#!/usr/bin/env bash
# Installs, checks and uninstalls the Windows installer under Wine, silently, in a prefix of its
# own (tests/installer/installer.cmake):
#   installer.sh install FOLDER        notes the prefix's files and keys, then installs into FOLDER
#   installer.sh files FOLDER          FOLDER holds the ZIP's files, the same bytes, and the
#                                      uninstaller; nothing else
#   installer.sh shortcut FOLDER [all] the Start menu's shortcut starts FOLDER's program, with its
#                                      icon (all: the menu of all users)
#   installer.sh entry FOLDER [all]    one uninstall entry, in the registry view of the program's
#                                      architecture, naming FOLDER, the version and the publisher
#   installer.sh while-running FOLDER  a run of the installer or the uninstaller while the program
#                                      runs changes nothing and says so
#   installer.sh uninstall FOLDER      the entry's uninstaller leaves nothing in FOLDER, and nothing
#                                      that install did not find
#   installer.sh current-user FOLDER   a default install, repaired by a second run, moved to FOLDER
#                                      by a third, then uninstalled: nothing is left
#   installer.sh licence FILE          the licence page's text, FILE, holds both licences
#   installer.sh all-users             /AllUsers, checked and uninstalled: nothing is left
# Environment: WINEPREFIX, WINE (the loader of the prefix's own architecture, whose reg and cmd
# see the registry as the program does), INSTALLER, READER (shortcut_reader.exe), ZIP_DIR (the
# unpacked ZIP), VERSION, PUBLISHER, REGISTRY_VIEW (32 or 64), STATE_DIR (where install keeps
# what it found), XVFB_DISPLAY_FILE.
set -euo pipefail

readonly action=${1:-} folder=${2:-}
readonly key='Software\Microsoft\Windows\CurrentVersion\Uninstall\sdl3-window'
readonly program=sdl3-window.exe
# A bound that only catches a hang: the uninstaller's copy removes itself about 2 s after it ends.
readonly bound_s=60
DISPLAY=:$(cat "$XVFB_DISPLAY_FILE")
# Wine reads the command line and the file names in the locale's encoding: UTF-8.
export DISPLAY LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command of the prefix's own architecture, without its carriage returns.
wine_run() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }
windows_path() { wine_run winepath -w "$1"; }
unix_path() { wine_run winepath -u "$1"; }
# The value of a folder's environment variable in the prefix, such as APPDATA.
windows_variable() { wine_run cmd /c echo "%$1%"; }

# Runs the installer with ARGS as Windows sees a command line typed at a prompt: /D= last and
# unquoted, however many spaces the folder has.
run_installer() { # ARGS...
  "$WINE" cmd /c "$(windows_path "$INSTALLER") $*" </dev/null >/dev/null 2>&1
}

# The files and folders of the prefix's drive (Windows' own folder aside), and its registry's
# keys, in the view of the program's architecture, sorted; Wine's own keys aside, which it
# writes when a program shows a window or makes a shortcut, and which Windows does not have.
snapshot() { # PREFIX_OF_FILES
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print) | LC_ALL=C sort >"$1.files"
  for hive in HKCU HKLM; do
    wine_run reg query "$hive\\Software" /s | grep '^HKEY' | grep -v '^HKEY_[A-Z_]*\\Software\\Wine\(\\\|$\)' || true
  done | LC_ALL=C sort >"$1.keys"
}

# Fails, naming each file, folder or key that is there now and was not in the snapshot BEFORE.
same_as() { # BEFORE
  local now
  now=$(mktemp -d)
  snapshot "$now/now"
  local left
  left=$(LC_ALL=C comm -13 "$1.files" "$now/now.files"; LC_ALL=C comm -13 "$1.keys" "$now/now.keys")
  rm -rf "$now"
  [ -z "$left" ] || fail "left behind after the uninstall:"$'\n'"$left"
}

# Whether the registry has KEY (reg prints its errors on standard output).
has_key() { "$WINE" reg query "$1" >/dev/null 2>&1; }
installed() { has_key "HKCU\\$key" || has_key "HKLM\\$key"; }

# The uninstall entry's value NAME, in the hive HIVE: from reg's export, which is UTF-16, since
# its query prints in the console's code page.
entry_value() { # HIVE NAME
  local file
  file=$(mktemp --suffix=.reg)
  if "$WINE" reg export "$1\\$key" "$(windows_path "$file")" /y >/dev/null 2>&1; then
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' |
      sed -n -E "s/^\"$2\"=\"(.*)\"$/\1/p" | sed -e 's/\\\\/\\/g' -e 's/\\"/"/g'
  fi
  rm -f "$file"
}

# The Start menu's programs folder, of the user or of all users.
start_menu() { # [all]
  if [ "${1:-}" = all ]; then
    unix_path "$(windows_variable ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs"
  else
    unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs"
  fi
}

same_bytes_past_header() { # FILE1 FILE2
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] &&
    { cmp -l "$1" "$2" || true; } | awk '$1 > 512 { exit 1 }'
}

check_files() { # FOLDER
  local names expected="LICENSE-SDL3.txt LICENSE.txt SDL3.dll Uninstall.exe $program" file
  [ -d "$1" ] || fail "nothing was installed in $1"
  names=$(cd "$1" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | paste -s -d ' ')
  [ "$names" = "$expected" ] || fail "$1 holds \"$names\", not \"$expected\""
  # The same bytes, but for the time stamp and checksum in a PE file's header (its first 512
  # bytes), which strip writes anew when each package is made.
  for file in "$ZIP_DIR"/*; do
    same_bytes_past_header "$file" "$1/${file##*/}" || fail "$1/${file##*/} differs from the ZIP's"
  done
}

check_shortcut() { # FOLDER [all]
  local menu lnk exe said
  menu=$(start_menu "${2:-}")
  lnk="$menu/SDL3 window.lnk"
  [ -f "$lnk" ] || fail "no shortcut \"SDL3 window.lnk\" in $menu: $(find "$menu" -name '*.lnk')"
  exe="$(windows_path "$1")\\$program"
  said=$(wine_run "$READER" "$(windows_path "$lnk")")
  expected="target=$exe"$'\n'"working_folder=$(windows_path "$1")"$'\n'"arguments="
  expected+=$'\n'"icon=$exe"$'\n'"icon_index=0"
  [ "$said" = "$expected" ] || fail "the shortcut $lnk reads"$'\n'"$said"$'\n'"not"$'\n'"$expected"
}

check_entry() { # FOLDER [all]
  local hive=HKCU other=HKLM dir name value expected
  [ "${2:-}" != all ] || { hive=HKLM other=HKCU; }
  dir=$(windows_path "$1")
  for name in DisplayName DisplayVersion Publisher DisplayIcon InstallLocation UninstallString; do
    case $name in
      DisplayName) expected="SDL3 window" ;;
      DisplayVersion) expected=$VERSION ;;
      Publisher) expected=$PUBLISHER ;;
      DisplayIcon) expected="$dir\\$program,0" ;;
      InstallLocation) expected=$dir ;;
      UninstallString) expected="\"$dir\\Uninstall.exe\"" ;;
    esac
    value=$(entry_value "$hive" "$name")
    [ "$value" = "$expected" ] || fail "$hive\\$key: $name is \"$value\", not \"$expected\""
  done
  [ -z "$(entry_value "$other" DisplayName)" ] || fail "there is an entry in $other\\$key too"
  # The other architecture's view of HKLM: a 64-bit program's entry there is one Windows' own
  # list of programs would show as 32-bit.
  local other_view='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\sdl3-window'
  [ "$REGISTRY_VIEW" = 32 ] || ! has_key "$other_view" ||
    fail "the x64 program's entry is in the 32-bit view too: $other_view"
}

# Waits until the uninstaller and its copy in TEMP have ended: Uninstall.exe starts the copy and
# returns at once.
wait_for_uninstall() {
  local temp
  temp=$(unix_path "$(windows_variable TEMP)")
  for _ in $(seq $((bound_s * 5))); do
    if ! installed && ! compgen -G "$temp/~nsu*.tmp" >/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  echo "the uninstaller had not ended after $bound_s s" >&2
}

# Runs the entry's own silent uninstall command, as an administrator's tools do, waits for it,
# and fails if anything is left of FOLDER, the install's. (Wine would quote its quotes again if
# cmd ran it: it runs the program the line names.)
uninstall() { # HIVE FOLDER
  local command exe
  command=$(entry_value "$1" QuietUninstallString)
  exe=$(sed -n -E 's/^"([^"]+)" \/S$/\1/p' <<<"$command")
  [ -n "$exe" ] || fail "$1\\$key: QuietUninstallString is \"$command\", not \"UNINSTALLER\" /S"
  "$WINE" "$(unix_path "$exe")" /S </dev/null >/dev/null 2>&1 || fail "$command ended with $?"
  wait_for_uninstall
  [ ! -e "$2" ] || fail "left behind in the install's folder:"$'\n'"$(find "$2")"
}

# Whether no install is in the prefix: each check starts from none.
require_no_install() {
  ! installed || fail "an earlier install is still in $WINEPREFIX: remove the prefix (rm -rf it)"
}

case $action in
  install)
    # Started over its own install (ctest --repeat runs a set-up again in place), it keeps the
    # prefix's first snapshot, and the installer repairs the install.
    if ! installed || [ ! -f "$STATE_DIR/before.files" ]; then
      require_no_install
      mkdir -p "$STATE_DIR" "$(dirname "$folder")"
      snapshot "$STATE_DIR/before"
    fi
    run_installer /S "/D=$(windows_path "$folder")" || fail "the installer ended with $?"
    check_files "$folder"
    ;;
  files) check_files "$folder" ;;
  shortcut) check_shortcut "$folder" "${3:-}" ;;
  entry) check_entry "$folder" "${3:-}" ;;
  licence)
    text=$(tr -d '\r' <"$folder")
    for file in "$ZIP_DIR/LICENSE.txt" "$ZIP_DIR/LICENSE-SDL3.txt"; do
      [[ $text == *"$(cat "$file")"* ]] || fail "the licence page's text, $folder, lacks $file"
    done
    ;;
  while-running)
    "$WINE" "$folder/$program" </dev/null >/dev/null 2>&1 &
    running=$!
    trap 'kill "$running" 2>/dev/null || true; wait "$running" 2>/dev/null || true' EXIT
    # Running once Wine has mapped the program and its SDL3.dll.
    for _ in $(seq $((bound_s * 5))); do
      grep -q SDL3.dll "/proc/$running/maps" 2>/dev/null && break
      kill -0 "$running" 2>/dev/null || fail "the program ended at once"
      sleep 0.2
    done
    sums=$(cd "$folder" && sha256sum -- * && stat -c '%n %Y' -- *)
    status=0
    run_installer /S || status=$?
    # 3: the script's status for "the program is running"; 2 would be any other abort.
    [ "$status" = 3 ] || fail "the installer ended with $status while the program ran, not 3"
    [ "$sums" = "$(cd "$folder" && sha256sum -- * && stat -c '%n %Y' -- *)" ] ||
      fail "the installer changed $folder while the program ran"
    # So does the uninstaller, run in place (_?=, last and unquoted) to give its status.
    status=0
    (cd "$folder" && "$WINE" cmd /c "Uninstall.exe /S _?=$(windows_path "$folder")" </dev/null \
      >/dev/null 2>&1) || status=$?
    [ "$status" = 3 ] || fail "the uninstaller ended with $status while the program ran, not 3"
    [ "$sums" = "$(cd "$folder" && sha256sum -- * && stat -c '%n %Y' -- *)" ] ||
      fail "the uninstaller changed $folder while the program ran"
    check_entry "$folder"
    check_shortcut "$folder"
    ;;
  uninstall)
    # Run again once it has removed the install (ctest --repeat), it finds the prefix as before.
    if installed || [ -e "$folder" ]; then uninstall HKCU "$folder"; fi
    same_as "$STATE_DIR/before"
    ;;
  current-user)
    require_no_install
    state=$(mktemp -d)
    trap 'rm -rf "$state"' EXIT
    snapshot "$state/before"
    run_installer /S || fail "the installer ended with $?"
    default=$(unix_path "$(windows_variable LOCALAPPDATA)\\Programs\\sdl3-window")
    check_files "$default"
    check_entry "$default"
    check_shortcut "$default"
    # A second run finds the install and repairs it, in its folder; nothing is added.
    rm "$default/SDL3.dll"
    run_installer /S || fail "the second run ended with $?"
    check_files "$default"
    check_entry "$default"
    check_shortcut "$default"
    [ "$(find "$(start_menu)" -name '*.lnk' | wc -l)" = 1 ] || fail "more than one shortcut"
    mkdir -p "$(dirname "$folder")"
    run_installer /S "/D=$(windows_path "$folder")" || fail "the run into $folder ended with $?"
    [ ! -e "$default" ] || fail "the earlier install in $default is still there"
    check_files "$folder"
    check_entry "$folder"
    check_shortcut "$folder"
    uninstall HKCU "$folder"
    same_as "$state/before"
    ;;
  all-users)
    require_no_install
    state=$(mktemp -d)
    trap 'rm -rf "$state"' EXIT
    snapshot "$state/before"
    run_installer /S /AllUsers || fail "the installer ended with $?"
    # ProgramW6432 is the 64-bit programs folder, also seen from the 32-bit installer.
    programs=ProgramFiles
    [ "$REGISTRY_VIEW" = 32 ] || programs=ProgramW6432
    dir=$(unix_path "$(windows_variable "$programs")\\sdl3-window")
    check_files "$dir"
    check_entry "$dir" all
    check_shortcut "$dir" all
    uninstall HKLM "$dir"
    same_as "$state/before"
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2
    exit 2
    ;;
esac
echo "ok: $action"
