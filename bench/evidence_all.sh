#!/usr/bin/env bash
# All of a run's evidence at once against fetching it file by file: 8 files
# (default 128 MiB each) that the portal double serves from disk with byte
# ranges and lists in the run's detail, fetched with
# `morvend runs evidence 1 --all -o DIR` and with one `morvend runs evidence
# 1 <scenario> <file> -o PATH` after another. Both alternate in one run; the
# figures are medians of the rounds, their ratio, and the peak memory of the
# --all process.
#
#   bench/evidence_all.sh <build> [MiB per file, default 128] [rounds, default 3]
set -euo pipefail
build=${1:-build}
mib=${2:-128}
rounds=${3:-3}
bin="$build/morvend"
double="$build/tests/portal-double"
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

files=()
serve=()
for i in 1 2 3 4 5 6 7 8; do
  scenario="s$(( (i + 1) / 2 ))"
  head -c "$((mib * 1048576))" /dev/urandom >"$work/source$i"
  files+=("$scenario/disk$i.img")
  serve+=(--file "/api/runs/1/evidence/$scenario/disk$i.img=$work/source$i")
done
echo "token" >"$work/token"
export MORVEND_TOKEN_FILE="$work/token" MORVEND_NO_UPDATE_NOTE=1

"$double" "${serve[@]}" >"$work/url" 2>/dev/null &
pid=$!
for _ in $(seq 600); do [ -s "$work/url" ] && break; sleep 0.1; done
export MORVEND_URL=$(head -n1 "$work/url")

# time_of <command...>: wall seconds and peak resident KiB.
time_of() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  cat "$work/time"
}

one_by_one() {
  for f in "${files[@]}"; do
    mkdir -p "$work/seq/$(dirname "$f")"
    "$bin" runs evidence 1 "$(dirname "$f")" "$(basename "$f")" -o "$work/seq/$f" 2>/dev/null
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

: >"$work/all"
: >"$work/seqt"
: >"$work/mem"
for _ in $(seq "$rounds"); do
  rm -rf "$work/all-out" "$work/seq"
  read -r s m < <(time_of "$bin" runs evidence 1 --all -o "$work/all-out")
  echo "$s" >>"$work/all"
  echo "$m" >>"$work/mem"
  for i in 1 2 3 4 5 6 7 8; do
    cmp -s "$work/all-out/${files[$((i - 1))]}" "$work/source$i" || { echo "--all: ${files[$((i - 1))]} differs" >&2; exit 1; }
  done
  rm -rf "$work/all-out"
  read -r s _ < <(time_of bash -c "$(declare -p files work bin); $(declare -f one_by_one); one_by_one")
  echo "$s" >>"$work/seqt"
  rm -rf "$work/seq"
done
all=$(median <"$work/all")
seq=$(median <"$work/seqt")
peak=$(sort -n "$work/mem" | tail -n1)

awk -v mib="$mib" -v r="$rounds" -v a="$all" -v s="$seq" -v k="$peak" 'BEGIN {
  total = 8 * mib
  printf "8 files of %d MiB (%d MiB) from the portal double on 127.0.0.1, median of %d rounds\n", mib, total, r
  printf "morvend runs evidence --all:          %6.2f s  (%.0f MiB/s)\n", a, total / a
  printf "8 x morvend runs evidence, in turn:   %6.2f s  (%.0f MiB/s)\n", s, total / s
  printf "ratio --all / one by one:             %6.2f\n", a / s
  printf "peak memory of --all:                 %6.1f MiB\n", k / 1024
}'
