#!/usr/bin/env bash
# Makes the pictures of the help pages from the real program: QY310 replays
# the demo recording on a virtual screen (Xvfb), and the screen is taken as
# it stands. Run it again whenever the windows change, so that the pictures
# in app/help/images/ stay true to the program.
#
# Usage: scripts/help-pictures.sh [-B build-dir]
#   The program and the demo are built in build/ (or the folder -B or
#   $ZELVAR_BUILD_DIR names). Settings and data go to a temporary folder:
#   the user's own are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELVAR_BUILD_DIR:-build}
if [ "${1:-}" = "-B" ] && [ $# -ge 2 ]; then
  build=$2
fi
for tool in Xvfb import; do
  if ! command -v "$tool" >/dev/null; then
    echo "help-pictures: $tool is missing (Debian packages xvfb and imagemagick)" >&2
    exit 1
  fi
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DZELVAR_BUILD_BENCH=OFF
fi
cmake --build "$build" --target ostrival recgen_demo zvreg

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" HOME="$work"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
# Shown maximised, as on board, so that the picture is the window alone.
"$build/platform/regtool/zvreg" set "HKCU\\Software\\Zelvar\\EchoSounder\\QY310\\1.0\\Debug" \
  SuspendMaximize REG_DWORD 0 >/dev/null

# The virtual screen names its display number on the descriptor given.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "help-pictures: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

"$build/program/QY310" "$build/sim/recgen/demo.raw" >/dev/null 2>&1 &
program_pid=$!
# Long enough for the demo to fill the echograms at the replay's pace.
sleep 8
mkdir -p app/help/images
import -window root app/help/images/main_window.png
echo "help-pictures: app/help/images/main_window.png"
