#!/usr/bin/env bash
# The ten slowest compilation units of the last build of a preset (asan by
# default), from Ninja's log: seconds and the object built.
set -euo pipefail
cd "$(dirname "$0")/.."
log="build/${1:-asan}/.ninja_log"
[ -f "$log" ] || { echo "Sem registo de compilação em $log." >&2; exit 1; }
# A target built several times keeps its last line only.
awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%7.1f s  %s\n", t[o], o }' "$log" \
  | sort -rn | head -10
