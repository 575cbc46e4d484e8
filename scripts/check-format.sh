#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format. Run with --fix to format them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=$(clang-format --dry-run "${files[@]}" 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "These files differ from .clang-format (scripts/check-format.sh --fix formats them):"
  echo "$bad"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
