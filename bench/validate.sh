#!/usr/bin/env bash
# Times `morvend validate` on two generated project files, 1,000 and 5,000
# scenarios (templates and checkpoints in proportion: 100/40 and 500/200), a
# third of every kind of entry faulty, so that thousands of problems each
# look up their line. Prints the files' sizes, the problem counts, the times
# and the large/small ratio (linear growth gives about 5). Given a second
# morvend binary (an earlier build), times it in the same run and prints the
# ratio of the two on each file.
#   bench/validate.sh <build> [baseline-morvend]
set -euo pipefail
build=${1:-build}
bin="$build/morvend"
base=${2:-}
[ -x "$bin" ] || { echo "validate.sh: no $bin (build first)" >&2; exit 1; }
[ -z "$base" ] || [ -x "$base" ] || { echo "validate.sh: no $base" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen <scenarios> <templates> <checkpoints> > file
gen() {
  awk -v S="$1" -v T="$2" -v C="$3" -f "$(dirname "$0")/project.awk"
}

gen 1000 100 40 >"$work/small.yaml"
gen 5000 500 200 >"$work/large.yaml"

for f in small large; do
  file="$work/$f.yaml"
  problems=$("$bin" validate "$file" 2>&1 >/dev/null | wc -l || true)
  printf '%s: %d lines, %d KiB, %d problems\n' "$f" "$(wc -l <"$file")" \
    $(($(wc -c <"$file") / 1024)) "$problems"
done

if [ -n "$base" ]; then
  for f in small large; do
    cmp -s <("$bin" validate "$work/$f.yaml" 2>&1) <("$base" validate "$work/$f.yaml" 2>&1) ||
      echo "validate.sh: $f: the two binaries report differently" >&2
  done
fi

# `validate` exits 1 on a faulty file; that is the point here, so ignore it.
if command -v hyperfine >/dev/null; then
  cmds=(-n small "$bin validate $work/small.yaml" -n large "$bin validate $work/large.yaml")
  [ -n "$base" ] && cmds+=(-n "baseline small" "$base validate $work/small.yaml"
    -n "baseline large" "$base validate $work/large.yaml")
  hyperfine --warmup 1 --runs "${RUNS:-10}" -i --export-json "$work/h.json" "${cmds[@]}"
  awk '/"mean"/ { gsub(/[,"]/, ""); m[++n] = $2 }
    END {
      printf "ratio large/small (mean wall clock): %.2f\n", m[2] / m[1]
      if (n == 4) printf "ratio this/baseline (mean wall clock): small %.2f, large %.2f\n", m[1] / m[3], m[2] / m[4]
    }' "$work/h.json"
fi
if [ -x /usr/bin/time ]; then
  for f in small large; do
    for b in "$bin" ${base:+"$base"}; do
      name=$f; [ "$b" = "$base" ] && name="baseline $f"
      /usr/bin/time -f "$name: %e s wall, %U s user, %S s sys, %M KiB peak" \
        "$b" validate "$work/$f.yaml" >/dev/null 2>"$work/$f.err" || true
      tail -n1 "$work/$f.err"
    done
  done
fi
