#!/usr/bin/env bash
# How soon the game draws its pointer where another program put the system pointer (a tablet
# driver, a remote desktop, a script: here bench/pointer_mover.cpp) while the screen rests: the real
# program on a virtual X display is brought to SCENE (see bench/scene_driver.cpp) and left to rest,
# then the system pointer is moved MOVES times, a random place and a random pause each; each move's
# latency is the time from the server having moved it to the end of the first frame that drew the
# game's pointer somewhere new. Prints the median and the largest latency in ms, and how many moves
# were never drawn.
#
# Usage: bench/pointer_xvfb.sh BUILD_DIR [MOVES] [SCENE] [MODE] [SIZE] [SPEED] [HOW]
#   MOVES default 40; SCENE default selector; MODE full (default) or window; SIZE default 1920x1080;
#   SPEED the options' mouse speed, default 13 (in full screen the game then moves its own pointer
#   by the mouse's movement and follows the system pointer without a motion event to tell);
#   HOW warp (default: as a program moves it) or xtest (as xdotool does; see bench/pointer_mover.cpp).
# ZF_BENCH_DISPLAY=N runs the virtual display as :N (else a random number from 90 to 189);
# ZF_BENCH_MOVER names another zf-pointer-mover; ZF_BENCH_KEEP=FILE keeps the program's output there.
set -euo pipefail
# shellcheck source=bench/await_settled.sh
source "$(dirname "$0")/await_settled.sh"
build=$(realpath "$1")
moves=${2:-40}
scene=${3:-selector}
mode=${4:-full}
size=${5:-1920x1080}
speed=${6:-13}
how=${7:-warp}
root=$(cd "$(dirname "$0")/.." && pwd)
driver="$build/bench/zf-scene-driver"
mover="${ZF_BENCH_MOVER:-$build/bench/zf-pointer-mover}"
for exe in "$driver" "$mover"; do
    [ -x "$exe" ] || { echo "missing $exe (build the benchmarks)" >&2; exit 1; }
done

display=:${ZF_BENCH_DISPLAY:-$((90 + RANDOM % 100))}
home=$(mktemp -d)
xvfb=""
game=""
cleanup() {
    if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    if [ -n "${ZF_BENCH_KEEP:-}" ]; then cp "$home/out.txt" "$ZF_BENCH_KEEP" 2>/dev/null || true; fi
    rm -rf "$home"
    return 0
}
trap cleanup EXIT
Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

folder="$home/Tovrin/Zerafine"
mkdir -p "$folder"
windowed=$([ "$mode" = window ] && echo 1 || echo 0)
cat >"$folder/Config.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config><Options snd_vol="0" mus_vol="0" gamma="0" windowed="$windowed" language="0" sensitivity="$speed" swap_buttons="0" no_logo="1" keys="0"/></Config>
XML
out="$home/out.txt"
DISPLAY=$display XDG_DATA_HOME=$home ZF_IGNORE_FOCUS=1 ZF_BENCH_POINTER=1 SDL_AUDIODRIVER=dummy ZERAFINE_DATA="$root/data" \
    "$driver" "$scene" >"$out" 2>&1 &
game=$!
await_settled "$out" "$game" 1800 || { echo "$scene was not reached" >&2; exit 1; }
sleep 2   # the screen comes to rest

DISPLAY=$display "$mover" "$moves" "$how" >"$home/moved.txt"
sleep 0.5   # the last move is drawn
latencies=()
missed=0
while read -r _ moved; do
    drawn=$(awk -v t="$moved" '$1 == "pointer" && $4 > t {print $4; exit}' "$out")
    if [ -z "$drawn" ]; then
        missed=$((missed + 1))
    else
        latencies+=("$(awk -v a="$drawn" -v b="$moved" 'BEGIN {printf "%.1f", (a - b) / 1e6}')")
    fi
done <"$home/moved.txt"
printf '%s\n' "${latencies[@]}" | sort -g | awk -v missed="$missed" -v scene="$scene" -v mode="$mode" -v size="$size" -v how="$how" '
    {a[NR] = $1} END {
        if (NR == 0) {printf "%s %s %s: no move was drawn (%d missed)\n", scene, size, mode, missed; exit}
        med = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "%s %s %s, %s: pointer drawn after median %.1f ms, at most %.1f ms, over %d moves (%d never drawn)\n", scene, size, mode, how, med, a[NR], NR, missed
    }'
