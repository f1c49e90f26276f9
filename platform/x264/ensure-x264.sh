#!/usr/bin/env bash
# Builds the fan-out encoder's x264 unless the folder already holds the build of this very
# patch and script: several build trees may share one folder (HALVANE_X264_CACHE), so the
# build runs under a lock, and a tree whose copy of the sources is merely newer reuses it.
# Usage: ensure-x264.sh PATCH OUTDIR JOBS
set -euo pipefail
here=$(dirname "$(realpath "$0")")
patch_file=$1
out=$2
mkdir -p "$out"
key=$(cat "$patch_file" "$here/build-x264.sh" | sha256sum | cut -d' ' -f1)
exec 9>"$out.lock"
flock 9
outputs=("$out/lib/libhvx264.a" "$out/include/x264.h" "$out/include/hvx264_names.h")
if [ "$(cat "$out/stamp" 2>/dev/null)" = "$key" ] && ls "${outputs[@]}" >/dev/null 2>&1; then
  touch "${outputs[@]}"
  exit 0
fi
rm -f "$out/stamp"
"$here/build-x264.sh" "$@"
echo "$key" >"$out/stamp"
