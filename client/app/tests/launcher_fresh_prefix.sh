#!/usr/bin/env bash
# The real launcher in a new, empty Wine prefix: it installs the file set and starts the
# client; the probe checks the running client and ends it.
#   launcher_fresh_prefix.sh BUILD_DIR LAUNCHER.exe PROBE.exe
set -euo pipefail
build="$(cd "$1" && pwd)"
launcher="$(realpath "$2")"
probe="$(realpath "$3")"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
dir="$build/client/app/tests/fresh-prefix"
rm -rf "$dir"
mkdir -p "$dir"
cleanup() { "$root/scripts/wine-env" down "$dir" >/dev/null 2>&1 || true; rm -rf "$dir"; }
trap cleanup EXIT
"$root/scripts/wine-env" up "$dir"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
test ! -e "$dir/wine/prefix/drive_c/Program Files/Marlo加速器" || { echo "FAIL the prefix is not fresh"; exit 1; }
"$root/scripts/wine-env" exec "$dir" "$(winpath "$launcher")" </dev/null >"$dir/launcher.out" 2>&1 &
launcher_pid=$!
status=0
"$root/scripts/wine-env" exec "$dir" "$(winpath "$probe")" </dev/null || status=$?
wait "$launcher_pid" || { echo "FAIL the launcher exited with $?"; status=1; }
echo "launcher and probe: $status"
exit "$status"
