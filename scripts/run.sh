#!/usr/bin/env bash
# Builds the programmer and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
dir="$here/build"
cmake -S "$here" -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)"
if [ ! -x "$dir/src/window/quillmar" ]; then
  echo "The programmer's window is not built yet: only the panel model and its tests exist so far." >&2
  exit 1
fi
exec "$dir/src/window/quillmar"
