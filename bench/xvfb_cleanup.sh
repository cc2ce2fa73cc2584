# Sourced by the benchmarks that run the game under a virtual X display: on exit, the game and the
# display they started (the PIDs in $game and $xvfb) are ended and the scratch folder $home goes.
xvfb=""
game=""
home=""
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "$home" ] && rm -rf "$home"
    return 0
}
trap cleanup EXIT
