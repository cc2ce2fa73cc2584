# Sourced by the benchmarks that start the scene driver: await_settled OUT PID TRIES waits (TRIES times
# 50 ms at the most) for the driver's "settled" line in its output file OUT while the process PID runs;
# it returns 0 once the line is there, 1 when the process ended or the time ran out.
await_settled() {
    local out=$1 pid=$2 tries=$3
    for _ in $(seq 1 "$tries"); do
        grep -q "^settled" "$out" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "^settled" "$out" 2>/dev/null
}
