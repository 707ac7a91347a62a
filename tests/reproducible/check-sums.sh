#!/usr/bin/env bash
# Checks a package folder's SHA256SUMS as a user checks a download, `sha256sum -c`, and that it
# lists every package in the folder, once: check-sums.sh DIR
set -euo pipefail

dir=$1
[ -f "$dir/SHA256SUMS" ] || { echo "FAIL: $dir has no SHA256SUMS"; exit 1; }
status=0
(cd "$dir" && sha256sum --check --strict SHA256SUMS) || status=1
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort)
present=$(find "$dir" -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort)
if [ "$listed" != "$present" ]; then
  echo "FAIL: SHA256SUMS lists other files than $dir holds (- listed, + present):"
  diff <(echo "$listed") <(echo "$present") | sed -n 's/^</  -/p; s/^>/  +/p'
  status=1
fi
[ "$status" -ne 0 ] || echo "ok: SHA256SUMS lists and matches every package in $dir"
exit "$status"
