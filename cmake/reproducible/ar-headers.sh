# shellcheck shell=sh
# Writes TEXT over the bytes at OFFSET of each member's 60-byte header in the ar archive ARCHIVE
# (a .deb): ar_headers ARCHIVE OFFSET TEXT. Offset 28 is the uid and gid (12 bytes), 40 the mode.
ar_headers() {
  offset=8
  total=$(stat -c %s "$1")
  while [ "$offset" -lt "$total" ]; do
    size=$(dd if="$1" bs=1 skip=$((offset + 48)) count=10 status=none | tr -d ' ')
    printf '%s' "$3" | dd of="$1" bs=1 seek=$((offset + $2)) conv=notrunc status=none
    offset=$((offset + 60 + size + size % 2))
  done
}
