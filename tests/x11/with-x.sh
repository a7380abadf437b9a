#!/usr/bin/env bash
# Runs a command on a display of its own: a new Xvfb server, and with --wm the openbox window
# manager on it, as on a desktop. Usage: with-x.sh [--wm] command [args...]
set -euo pipefail
wm=0
if [ "${1:-}" = "--wm" ]; then wm=1; shift; fi
for tool in Xvfb openbox; do
  if [ "$tool" = openbox ] && [ $wm -eq 0 ]; then continue; fi
  command -v "$tool" >/dev/null || { echo "with-x.sh: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# The server picks a free display number and writes it to the pipe once it accepts clients.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 num <"$tmp/display" || { echo "with-x.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$num"
export QT_QPA_PLATFORM=xcb
# No session bus belongs to this display; without this libdbus tries to start one for Qt and leaks
# on the way (LeakSanitizer reports it).
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY
if [ $wm -eq 1 ]; then
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  # openbox owns the WM_S0 selection once it manages the screen.
  for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "with-x.sh: openbox did not start" >&2; cat "$tmp/openbox.log" >&2; exit 1; }
fi
set +e
"$@"
rc=$?
set -e
exit $rc
