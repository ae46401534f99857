#!/usr/bin/env bash
# Diagnostics latency of `morvend lsp` on the 5,000-scenario project file of
# validate.sh (a third of its entries faulty, about 10,000 problems): the
# time from the last change of a burst of typing to the diagnostics of that
# version, and the time `morvend validate` takes for the same file, which
# is the floor.
#   bench/lsp.sh <build> ; LSP_BENCH_BURSTS (10) and LSP_BENCH_CHANGES (5)
set -euo pipefail
build=${1:-build}
bin=$(realpath "$build/morvend")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVEND_NO_UPDATE_NOTE=1

awk -v S=5000 -v T=500 -v C=200 -f "$here/project.awk" >"$work/morvend.yaml"
printf 'file: %d lines, %d KiB\n' "$(wc -l <"$work/morvend.yaml")" $(($(wc -c <"$work/morvend.yaml") / 1024))
# validate exits 1 on this faulty file; that is the point here.
{ /usr/bin/time -f 'validate (the floor): %e s wall, %U s user, %M KiB peak' \
  "$bin" validate "$work/morvend.yaml" 2>&1 >/dev/null || true; } | tail -n1
node "$here/lsp_latency.mjs" "$work/morvend.yaml" "${LSP_BENCH_BURSTS:-10}" "${LSP_BENCH_CHANGES:-5}" "$bin"
