#!/usr/bin/env bash
# Builds the programmer and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
dir="$here/build"
cmake -S "$here" -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)"
exec "$dir/src/window/quillmar"
