#!/usr/bin/env bash
# Prints what the last run of each fuzz target did, from fuzz-out/<target>/log.txt: the time it
# ran, executions, coverage (edges, features), the size of its corpus and what it kept as
# findings, as a Markdown table.
# Usage: scripts/fuzz-report.sh [TARGET...]   (default: every target with a log)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$top/fuzz-out}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for log in "$out"/fuzz_*/log.txt; do [ -f "$log" ] && targets+=("$(basename "$(dirname "$log")")"); done
fi
echo "| target | seconds | executions | exec/s | cov | ft | corpus | findings |"
echo "|---|---|---|---|---|---|---|---|"
for target in "${targets[@]}"; do
  log="$out/$target/log.txt"
  [ -f "$log" ] || { echo "| $target | no log | | | | | | |"; continue; }
  stat() { grep -a "stat::$1:" "$log" | awk '{print $2}' | tail -1; }
  execs=$(stat number_of_executed_units)
  rate=$(stat average_exec_per_sec)
  # The last status line: "#N ... cov: C ft: F corp: K/..."
  last=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1)
  cov=$(echo "$last" | awk '{print $2}')
  ft=$(echo "$last" | awk '{print $4}')
  corp=$(echo "$last" | awk '{print $6}')
  # A run that ends on its own says how long it took; one stopped by a finding does not.
  secs=$(grep -aoE 'Done [0-9]+ runs in [0-9]+ second' "$log" | awk '{print $5}' | tail -1)
  [ -n "$secs" ] || secs=$(grep -aq 'Test unit written' "$log" && echo "stopped")
  findings=$(find "$out/$target/findings" -type f 2>/dev/null | wc -l)
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$target" "${secs:-?}" "${execs:-?}" "${rate:-?}" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings"
done
