#!/usr/bin/env bash
# Installs the game from a build into a fresh prefix, moves the prefix elsewhere so that only the
# program's own place can lead it to its game folder, and checks what a desktop and a user see: the
# program answers --version and --help, refuses an argument it does not take, starts headless and
# finds its installed folder, says so when there is no display, and the launcher, the software
# centre's description, the icons and the manual page are where a desktop looks and pass its checks.
# Usage: check_install.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
game=$prefix/bin/zerafine
unset ZERAFINE_DATA
cd "$work"

# The command line.
out=$("$game" --version 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "--version exits $rc"
[[ $out == "Zerafine "[0-9]* ]] || fail "--version prints '$out'"
# the version the game's labels show and its log names, and the newest release of its description
version=$(sed -n 's/.*alias="VersionNumber"[^>]*>\([^<]*\)<.*/\1/p' "$prefix/share/zerafine/Settings/Labels_en.xml")
[ "$out" == "Zerafine $version" ] || fail "--version prints '$out', the labels say '$version'"
release=$(grep -o '<release version="[^"]*"' "$prefix/share/metainfo/com.tovrin.zerafine.metainfo.xml" | head -1)
[ "$release" == "<release version=\"$version\"" ] || fail "the newest release is $release, not $version"
out=$("$game" --help 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "--help exits $rc"
[[ $out == *"Usage: zerafine"* && $out == *ZERAFINE_DATA* ]] || fail "--help prints no usage: $out"
out=$("$game" --fullscreen 2>"$work/err"); rc=$?
[ $rc -eq 2 ] || fail "an unknown argument exits $rc"
[ -z "$out" ] || fail "an unknown argument prints on standard output: $out"
grep -q "Usage: zerafine" "$work/err" || fail "an unknown argument prints no usage on standard error"

# A start without a display: said on standard error, and the game ends.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$work/nodisplay" SDL_AUDIODRIVER=dummy \
  timeout 60 "$game" >"$work/out" 2>"$work/err"; rc=$?
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "a start without a display exits $rc"
grep -qi "no display" "$work/err" || fail "a start without a display says nothing: $(cat "$work/err")"

# A headless start: the game finds its installed folder and reaches the menu; asked to end, it ends.
home=$work/home
log=$home/Tovrin/Zerafine/log.html
XDG_DATA_HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$game" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 600); do
  grep -q "Entering MENU loop" "$log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
grep -q "Entering MENU loop" "$log" 2>/dev/null || fail "the installed game did not reach its menu"
kill -TERM $pid 2>/dev/null
wait $pid; rc=$?
[ $rc -eq 0 ] || fail "the installed game ended with $rc: $(cat "$work/err")"
grep -q "Game folder: $prefix/share/zerafine" "$log" || fail "the installed game did not use its installed folder"

# What the desktop reads.
desktop=$prefix/share/applications/zerafine.desktop
metainfo=$prefix/share/metainfo/com.tovrin.zerafine.metainfo.xml
[ -f "$desktop" ] || fail "no launcher"
[ -f "$metainfo" ] || fail "no software centre description"
[ -f "$prefix/share/man/man6/zerafine.6" ] || fail "no manual page"
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/zerafine.png" ] || fail "no ${size}x${size} icon"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is not installed: launcher not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "appstreamcli validate"; }
else
  echo "appstreamcli is not installed: description not validated"
fi
if command -v groff >/dev/null; then
  [ -z "$(groff -man -ww -z "$prefix/share/man/man6/zerafine.6" 2>&1)" ] || fail "the manual page has warnings"
fi

[ $failures -eq 0 ] && echo "installed game: all checks passed"
exit $((failures > 0))
