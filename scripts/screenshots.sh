#!/usr/bin/env bash
# Builds the programmer, then starts its main window under Xvfb, fills each model's
# pages and saves a picture of every page into out/screenshots/.
# Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
dir=${1:-"$here/build"}
cmake -S "$here" -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)" --target window_shots
out="$here/out/screenshots"
rm -rf "$out"
mkdir -p "$out"
# Settings of a first start, in a folder of their own.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 1280x1024x24" "$dir/tests/gui/window_shots" "$out"
ls "$out"
