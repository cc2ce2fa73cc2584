#!/usr/bin/env bash
# Loudness of the real game's output while a level is played with chains: the program's sound is
# written by SDL's disk audio driver and bench/sound_peaks.py counts the samples at full scale (a
# clipped mix) and gives the peak and the RMS. Two settings: both volumes at 100 (a Config.xml
# without volumes) and the volumes a new player gets (music 50, samples 75).
#
# Usage: bench/sound_peaks.sh BUILD_DIR_OR_DRIVER [SECONDS] [RUNS]
#   BUILD_DIR_OR_DRIVER  a build with bench/zf-scene-driver, or such a driver itself
#   SECONDS  how long the output is measured once the automatic player has drawn its first chain
#            (default 42)
#   RUNS     runs per setting (default 1); each run gives its own line
# The program runs on SDL's dummy video driver; the disk audio driver writes in real time.
set -euo pipefail
# shellcheck source=bench/await_settled.sh
source "$(dirname "$0")/await_settled.sh"
if [ -f "$1" ]; then driver=$(realpath "$1"); else driver=$(realpath "$1")/bench/zf-scene-driver; fi
seconds=${2:-42}
runs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$driver" ] || { echo "missing $driver (build the target zf-scene-driver)" >&2; exit 1; }

game=""
home=""
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null || true
    [ -n "$home" ] && rm -rf "$home"
    return 0
}
trap cleanup EXIT

# measure VOLUME_ATTRIBUTES: one run; prints the analyser's figures.
measure() {
    home=$(mktemp -d)
    local folder="$home/Tovrin/Zerafine" out="$home/out.txt" audio="$home/audio.raw"
    mkdir -p "$folder"
    cat >"$folder/Config.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config><Options $1 gamma="0" windowed="1" language="0" sensitivity="13" swap_buttons="0" no_logo="1" keys="1"/></Config>
XML
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio XDG_DATA_HOME=$home ZF_IGNORE_FOCUS=1 \
        ZERAFINE_DATA="$root/data" "$driver" chains 1 1 0 >"$out" 2>&1 &
    game=$!
    if ! await_settled "$out" "$game" 1200; then
        echo "the level with chains was not reached" >&2
        return 1
    fi
    # The measurement starts with the first chain: the frames written before it are skipped.
    local start
    start=$(stat -c %s "$audio")
    sleep "$seconds"
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
    game=""
    python3 "$root/bench/sound_peaks.py" "$audio" "$(awk -v b="$start" 'BEGIN {printf "%.3f", b / 4 / 44100}')" "$seconds"
    rm -rf "$home"
    home=""
}

for setting in "100/100" "defaults 50/75"; do
    case $setting in
        100/100) volumes="" ;;
        *) volumes='mus_vol="50" snd_vol="75"' ;;
    esac
    for _ in $(seq 1 "$runs"); do
        echo "volumes $setting: $(measure "$volumes")"
    done
done
