#!/usr/bin/env bash
# How long the screen stands still on the way into a level: the real program (bench/zf-fade-driver)
# is taken from the epoch selector, the city and the menu's Continue into a level under a virtual X
# display, every present's time is logged (bench/libzf-present-count.so), and for each way the
# largest gap between two presented frames is given, from the end of the frame before the click to
# the end of the level's fade in (the click to the first present counts as a gap). The program and
# the X server are pinned to the CPUs of each set, as on a machine of that many cores. The floor is
# the frame period, about 16 ms: a fade that never stalls shows gaps of one or two periods.
# With ZF_BENCH_WAYS=N each run goes on, the city's and the menu's way in turn, until it took N ways
# into a level (the scene changes a slow start of a level could freeze); a further table says for each
# CPU set how many runs ended by themselves with every way taken, and the largest gap of a run
# (median and largest over the runs). For one core: ZF_BENCH_WAYS=40 bench/fade_gaps.sh BUILD 5 0
#
# Usage: bench/fade_gaps.sh BUILD_DIR [RUNS] [CPUSETS] [SIZE] [MODE]
#   BUILD_DIR  a build with the benchmarks (bench/zf-fade-driver, bench/libzf-present-count.so)
#   RUNS       runs per CPU set; the table gives their median (default 5)
#   CPUSETS    the CPU lists to pin to, as taskset takes them (default "0 0,1": one core, two cores)
#   SIZE       the display, default 1920x1080;  MODE  full (default) or window
# ZF_BENCH_DISPLAY=N runs the virtual display as :N (else a random number from 90 to 189).
# The machine should be otherwise idle: other work on the same CPUs widens the gaps.
set -euo pipefail
build=$(realpath "$1")
runs=${2:-5}
cpusets=${3:-0 0,1}
size=${4:-1920x1080}
mode=${5:-full}
root=$(cd "$(dirname "$0")/.." && pwd)
driver="$build/bench/zf-fade-driver"
shim="$build/bench/libzf-present-count.so"
for exe in "$driver" "$shim"; do
    [ -e "$exe" ] || { echo "missing $exe (build the benchmarks)" >&2; exit 1; }
done
ways="selector city continue"
ways_wanted=${ZF_BENCH_WAYS:-3}

# shellcheck source=bench/xvfb_cleanup.sh
source "$(dirname "$0")/xvfb_cleanup.sh"

# One run: prints a line "WAY LARGEST_GAP_MS FIRST_GAP_MS FRAMES SPAN_MS" for each way reached,
# then "run ENDED WAYS": ENDED 1 when the program closed by itself, successfully, with every way taken.
measure() {
    local display=$1 cpus=$2
    home=$(mktemp -d)
    local folder="$home/Tovrin/Zerafine" out="$home/out.txt" times="$home/presents.txt"
    mkdir -p "$folder"
    local windowed
    windowed=$([ "$mode" = window ] && echo 1 || echo 0)
    cat >"$folder/Config.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config><Options snd_vol="0" mus_vol="0" gamma="0" windowed="$windowed" language="0" sensitivity="13" swap_buttons="0" no_logo="1" keys="0"/></Config>
XML
    DISPLAY=$display LD_PRELOAD=$shim ZF_PRESENT_TIMES_FILE=$times XDG_DATA_HOME=$home ZF_IGNORE_FOCUS=1 \
        ZF_BENCH_WAYS=$ways_wanted SDL_AUDIODRIVER=dummy ZERAFINE_DATA="$root/data" taskset -c "$cpus" "$driver" >"$out" 2>&1 &
    game=$!
    # The three ways take a minute or two on one busy core; a way that takes a minute is stuck.
    local ended=1 rc=0
    for _ in $(seq 1 $((1000 + 600 * ways_wanted))); do
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    if kill "$game" 2>/dev/null; then ended=0; fi
    wait "$game" 2>/dev/null || rc=$?
    game=""
    [ "$rc" -eq 0 ] && [ "$(grep -c "^fade " "$out")" -eq "$ways_wanted" ] || ended=0
    grep "^fade " "$out" | while read -r _ way from to; do
        awk -v from="$from" -v to="$to" -v way="$way" '
            $1 > from && $1 <= to { gap = $1 - last; if (gap > most) most = gap; if (!frames) first = gap; ++frames; last = $1 }
            BEGIN { last = from; most = 0; frames = 0; first = 0 }
            END { printf "%s %.1f %.1f %d %.1f\n", way, most / 1000, first / 1000, frames, (to - from) / 1000 }' "$times"
    done
    echo "run $ended $(grep -c "^fade " "$out")"
    rm -rf "$home"
    home=""
}

median() { tr " " "\n" | { grep -v "^$" || true; } | sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR + 1) / 2]; else printf "%.1f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

declare -A largest first ended worst
for cpus in $cpusets; do
    display=:${ZF_BENCH_DISPLAY:-$((90 + RANDOM % 100))}
    taskset -c "$cpus" Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    for run in $(seq 1 "$runs"); do
        run_worst=0
        while read -r way most gap frames span; do
            if [ "$way" = run ]; then
                ended["$cpus"]=$(( ${ended["$cpus"]-0} + most ))
                worst["$cpus"]="${worst["$cpus"]-} $run_worst"
                echo "# CPUs $cpus, run $run: $([ "$most" = 1 ] && echo ended || echo "did NOT end"), $gap ways" \
                    "into a level, largest gap $run_worst ms" >&2
                continue
            fi
            run_worst=$(awk -v a="$run_worst" -v b="$most" 'BEGIN { print (b > a) ? b : a }')
            largest["$way|$cpus"]="${largest["$way|$cpus"]-} $most"
            first["$way|$cpus"]="${first["$way|$cpus"]-} $gap"
            echo "# CPUs $cpus, run $run, $way: largest gap $most ms, first present $gap ms after the click," \
                "$frames frames in $span ms" >&2
        done < <(measure "$display" "$cpus")
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
done

header="| largest gap between presents, ms (median of $runs; first present after the click) |"
rule="|---|"
for cpus in $cpusets; do header="$header CPUs $cpus |"; rule="$rule---|"; done
echo "$header"
echo "$rule"
for way in $ways; do
    row="| $way -> level |"
    for cpus in $cpusets; do
        row="$row $(echo "${largest["$way|$cpus"]-}" | median) ($(echo "${first["$way|$cpus"]-}" | median)) |"
    done
    echo "$row"
done
echo "(display $size $mode; frame period 16 ms)"
if [ "$ways_wanted" -gt 3 ]; then
    echo
    echo "| $ways_wanted ways into a level a run | runs ended | largest gap of a run, ms: median | max |"
    echo "|---|---|---|---|"
    for cpus in $cpusets; do
        echo "| CPUs $cpus | ${ended["$cpus"]-0} of $runs | $(echo "${worst["$cpus"]-}" | median) |" \
            "$(echo "${worst["$cpus"]-}" | tr " " "\n" | { grep -v "^$" || true; } | sort -g | tail -1) |"
    done
fi
