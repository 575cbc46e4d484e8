# Sourced by the whole-process benchmarks. Needs $runs.
# "wall-ms cpu-ms peak-kib" of a command: mean wall time and mean user+system time over $runs runs
# (after one warm-up run), largest peak resident memory. On a busy machine compare the CPU times.
measure() {
    "$@" >/dev/null 2>&1
    local wall=0 cpu=0 peak=0 e u s m
    for ((i = 0; i < runs; i++)); do
        read -r e u s m <<<"$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1)"
        wall=$(echo "$wall + $e" | bc)
        cpu=$(echo "$cpu + $u + $s" | bc)
        [ "$m" -gt "$peak" ] && peak=$m
    done
    echo "$(echo "scale=0; $wall * 1000 / $runs" | bc) $(echo "scale=0; $cpu * 1000 / $runs" | bc) $peak"
}
