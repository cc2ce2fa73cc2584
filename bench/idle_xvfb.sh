#!/usr/bin/env bash
# Drawing cost of the real game under a virtual X display, side by side with two floors: one still
# 800 x 600 picture scaled to the window every 16 ms (floor), and the same picture under about 60,000
# logical pixels of alpha sprites that move every frame, drawn whole every 16 ms (animated): the
# share of a core each takes on the game's screens, the X server's share beside it, and the frames
# presented a second, at 1024x768 and 1920x1080 (or any SIZES), in a window and full screen.
# Beside each game screen named in WHOLE, the same screen drawn and presented whole every frame
# ("SCENE whole": the floor that does the game's own work without drawing only what changed).
#
# Usage: bench/idle_xvfb.sh BUILD_DIR [SECONDS] [RUNS] [SCENES] [SIZES] [MODES] [WHOLE]
#   BUILD_DIR  a build with the benchmarks (bench/zf-scene-driver, bench/bench_still_picture)
#   SECONDS    how long each run is measured once its screen is reached (default 10)
#   RUNS       runs per cell; the table gives their median (default 3)
#   SCENES     default "menu level tip chains city selector" (see bench/scene_driver.cpp)
#   SIZES      default "1024x768 1920x1080";  MODES  default "window full"
#   WHOLE      the SCENES also measured drawn whole, default "level tip chains" ("" for none)
# Pin it to one core (taskset -c N bench/idle_xvfb.sh ...): the programs and the X server share it.
# ZF_BENCH_DISPLAY=N runs the virtual display as :N (else a random number from 90 to 189).
# The tables: the median share of a core per screen and mode, and its ratio to the floor's; then the
# median of the peak resident memory (VmHWM, from the start to the end of the measurement) the same way.
# With a game executable in place of BUILD_DIR, one run of bench/idle_one_xvfb.sh (its memory and
# time to the first frame as well).
set -euo pipefail
# shellcheck source=bench/await_settled.sh
source "$(dirname "$0")/await_settled.sh"
if [ -f "$1" ]; then exec "$(dirname "$0")/idle_one_xvfb.sh" "$@"; fi
build=$(realpath "$1")
seconds=${2:-10}
runs=${3:-3}
scenes=${4:-menu level tip chains city selector}
sizes=${5:-1024x768 1920x1080}
modes=${6:-window full}
whole=${7-level tip chains}
rows=()
for scene in $scenes; do
    rows+=("$scene")
    for w in $whole; do
        if [ "$w" = "$scene" ]; then rows+=("$scene whole"); fi
    done
done
root=$(cd "$(dirname "$0")/.." && pwd)
driver="$build/bench/zf-scene-driver"
floor="$build/bench/bench_still_picture"
shim="$build/bench/libzf-present-count.so"
for exe in "$driver" "$floor" "$shim"; do
    [ -x "$exe" ] || { echo "missing $exe (build the benchmarks)" >&2; exit 1; }
done

# shellcheck source=bench/xvfb_cleanup.sh
source "$(dirname "$0")/xvfb_cleanup.sh"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

presents() { od -An -t u8 "$1" 2>/dev/null | tr -d ' ' || echo 0; }

# One run: starts the program on the display, waits for its screen, and prints its share of a core,
# its peak resident memory in MB, the X server's share of a core and the frames presented a second.
measure() {
    local display=$1 scene=${2% whole} mode=$3 draw_whole=0
    if [ "$scene" != "$2" ]; then draw_whole=1; fi
    home=$(mktemp -d)
    local folder="$home/Tovrin/Zerafine" out="$home/out.txt" counted="$home/presents"
    mkdir -p "$folder"
    local windowed keys args=()
    windowed=$([ "$mode" = window ] && echo 1 || echo 0)
    case $scene in level | tip | chains) keys=1 args=(1 1 0) ;; *) keys=0 ;; esac
    cat >"$folder/Config.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config><Options snd_vol="0" mus_vol="0" gamma="0" windowed="$windowed" language="0" sensitivity="13" swap_buttons="0" no_logo="1" keys="$keys"/></Config>
XML
    if [ "$scene" = floor ] || [ "$scene" = animated ]; then
        local how=frames
        [ "$scene" = animated ] && how=animated
        DISPLAY=$display LD_PRELOAD=$shim ZF_PRESENT_COUNT_FILE=$counted \
            "$floor" "$root/data/Textures/Menu/Background.png" "$mode" $how >"$out" 2>&1 &
        game=$!
        sleep 2
    else
        DISPLAY=$display LD_PRELOAD=$shim ZF_PRESENT_COUNT_FILE=$counted ZF_BENCH_DRAW_WHOLE=$draw_whole XDG_DATA_HOME=$home ZF_IGNORE_FOCUS=1 SDL_AUDIODRIVER=dummy ZERAFINE_DATA="$root/data" \
            "$driver" "$scene" "${args[@]}" >"$out" 2>&1 &
        game=$!
        # The city and the selector are a journey away from the start: up to 90 s on a busy core.
        if ! await_settled "$out" "$game" 1800; then
            echo "$scene $mode: the screen was not reached" >&2
            kill "$game" 2>/dev/null || true
            wait "$game" 2>/dev/null || true
            game=""
            rm -rf "$home"
            home=""
            echo "nan nan nan nan"
            return
        fi
        sleep 1
    fi
    local t0 t1 w0 w1 x0 x1 p0 p1
    t0=$(ticks "$game"); x0=$(ticks "$xvfb"); p0=$(presents "$counted"); w0=$(date +%s%N)
    sleep "$seconds"
    t1=$(ticks "$game"); x1=$(ticks "$xvfb"); p1=$(presents "$counted"); w1=$(date +%s%N)
    local peak_kb
    peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
    game=""
    rm -rf "$home"
    home=""
    awk -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v p="$((p1 - p0))" -v hz="$hz" -v ns="$((w1 - w0))" -v kb="$peak_kb" \
        'BEGIN {s = ns / 1e9; printf "%.1f %.1f %.1f %.1f\n", 100 * t / hz / s, kb / 1024, 100 * x / hz / s, p / s}'
}

median() { tr " " "\n" | { grep -v "^$" || true; } | { grep -v nan || true; } | sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else printf "%.1f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

declare -A result peak xserver fps
columns=()
for size in $sizes; do
    display=:${ZF_BENCH_DISPLAY:-$((90 + RANDOM % 100))}
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    for mode in $modes; do
        columns+=("$size $mode")
        for scene in floor animated "${rows[@]}"; do
            values=""
            peaks=""
            xs=""
            ps=""
            for _ in $(seq 1 "$runs"); do
                read -r cpu mb xcpu pps <<<"$(measure "$display" "$scene" "$mode")"
                values="$values $cpu"
                peaks="$peaks $mb"
                xs="$xs $xcpu"
                ps="$ps $pps"
            done
            result["$scene|$size $mode"]=$(echo "$values" | median)
            peak["$scene|$size $mode"]=$(echo "$peaks" | median)
            xserver["$scene|$size $mode"]=$(echo "$xs" | median)
            fps["$scene|$size $mode"]=$(echo "$ps" | median)
            echo "# $scene, $size $mode: runs$values -> median ${result["$scene|$size $mode"]}%;" \
                "X server$xs -> ${xserver["$scene|$size $mode"]}%; presents/s$ps;" \
                "peak memory$peaks MB -> median ${peak["$scene|$size $mode"]} MB" >&2
        done
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
done

# table TITLE UNIT ARRAY [FLOOR]: one row per screen, each cell beside its ratio to the floor's
# (the still picture's unless FLOOR names the other).
table() {
    local -n cells=$3
    local base=${4:-floor}
    local header="| $1 |" rule="|---|" row v f
    for c in "${columns[@]}"; do header="$header $c |"; rule="$rule---|"; done
    echo "$header"
    echo "$rule"
    for scene in floor animated "${rows[@]}"; do
        row="| $scene |"
        for c in "${columns[@]}"; do
            v=${cells["$scene|$c"]}
            f=${cells["$base|$c"]}
            if [ "$scene" = "$base" ] || [ "$v" = nan ] || [ "$f" = nan ]; then
                row="$row $v$2 |"
            else
                row="$row $v$2 ($(awk -v v="$v" -v f="$f" 'BEGIN {printf "%.1f", (f > 0) ? v / f : 0}')x) |"
            fi
        done
        echo "$row"
    done
}

table "share of a core (median of $runs, ${seconds} s each; ratio to the still floor)" " %" result
echo
table "share of a core (ratio to the animated floor)" " %" result animated
echo
# The share of a core of each screen measured drawn whole, beside its ratio to the partly drawn one.
whole_table() {
    local header="| share of a core: drawn partly / drawn whole |" rule="|---|" row v f
    for c in "${columns[@]}"; do header="$header $c |"; rule="$rule---|"; done
    echo "$header"
    echo "$rule"
    for scene in "${rows[@]}"; do
        [ "$scene" = "${scene% whole}" ] && continue
        scene=${scene% whole}
        row="| $scene |"
        for c in "${columns[@]}"; do
            v=${result["$scene|$c"]-nan}
            f=${result["$scene whole|$c"]-nan}
            if [ "$v" = nan ] || [ "$f" = nan ]; then
                row="$row $v % / $f % |"
            else
                row="$row $v % / $f % ($(awk -v v="$v" -v f="$f" 'BEGIN {printf "%.2f", (f > 0) ? v / f : 0}')x) |"
            fi
        done
        echo "$row"
    done
}

if [ -n "$whole" ]; then
    whole_table
    echo
fi
table "X server's share of a core (ratio to the still floor's)" " %" xserver
echo
table "frames presented a second (ratio to the still floor's)" "" fps
echo
table "peak resident memory (MB, median of $runs)" "" peak
