#!/usr/bin/env bash
# Hand-over time: a reader shows the manual; a second start of calvarix-manual with a target hands
# the target to it over the session bus and ends once the reader has gone to the target and
# raised its window (the reader answers only then). The wall time of the second start is the
# time from the second start to the raised window. For comparison, the time of a start that
# only prints its help (process start and Qt's set-up, no window, no bus).
#
# usage: bench/handover.sh [RUNS] [MANUAL]   (default 20 runs, the sample manual; needs
#        build/release/app/calvarix-manual, dbus-daemon and dbus-send; runs offscreen unless
#        QT_QPA_PLATFORM is set)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=${CALV_MANUAL:-$top/build/release/app/calvarix-manual}
runs=${1:-20}
manual=$(realpath "${2:-$top/samples/manual/CalvarixV2025-用户手册.pdf}")
[ -x "$program" ] || { echo "build calvarix-manual first: scripts/build.sh Release calvarix-manual" >&2; exit 2; }
command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null || { echo "dbus-daemon and dbus-send are needed" >&2; exit 2; }

tmp=$(mktemp -d)
chmod 700 "$tmp"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_CONFIG_HOME=$tmp XDG_RUNTIME_DIR=$tmp
dbus-daemon --session --nofork --print-address=3 3>"$tmp/address" &
daemon=$!
reader=
cleanup() {
    [ -n "$reader" ] && kill "$reader" 2>/dev/null || true
    kill "$daemon" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
until [ -s "$tmp/address" ]; do sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/address")
service=io.calvarix.calvarix_manual.u$(id -u)

"$program" "$manual" 2>/dev/null &
reader=$!
# Ready once the reader answers for the manual it shows.
until dbus-send --session --print-reply --dest="$service" /io/calvarix/Manual io.calvarix.Manual.Open \
    string:"$manual" string: string: 2>/dev/null | grep -q 'boolean true'; do sleep 0.05; done

# Wall times in milliseconds of $runs runs of a command, then their median and mean.
times_ms() {
    local start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" "$i" >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
    done | sort -n | awk '{ t[NR] = $1; sum += $1 } END {
        printf "median %.1f ms, mean %.1f ms, min %.1f ms, max %.1f ms\n",
               t[int((NR + 1) / 2)] / 1000, sum / NR / 1000, t[1] / 1000, t[NR] / 1000 }'
}
handover() { timeout 20 "$program" --page $(($1 % 5 + 1)) "$manual"; }
help_only() { "$program" --help; }

echo "hand-over (second start to raised window): $(times_ms handover)"
echo "start that only prints its help:            $(times_ms help_only)"
