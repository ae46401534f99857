#!/usr/bin/env bash
# The evidence download against the two steps it replaces: `curl -o FILE URL`
# then `sha256sum FILE`. Both fetch the same file from the portal double
# (served from disk with byte ranges), alternately, in one run; the figures
# are medians of the rounds and their ratio. Also: peak memory, and the time
# a cut in the middle costs (the resume, including its 1 s back-off).
#
#   bench/download.sh <build> [size in MiB, default 1024] [rounds, default 3]
set -euo pipefail
build=${1:-build}
mib=${2:-1024}
rounds=${3:-3}
bin="$build/morvend"
double="$build/tests/portal-double"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

target=/api/runs/1/evidence/boot/disk.img
head -c "$((mib * 1048576))" /dev/urandom >"$work/source"
echo "token" >"$work/token"
export MORVEND_TOKEN_FILE="$work/token" MORVEND_NO_UPDATE_NOTE=1

serve() {  # serve NAME [cut-first]: starts a double, its URL in $work/NAME
  "$double" --file "$target=$work/source" ${2:+--cut-first "$2"} >"$work/$1" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 600); do [ -s "$work/$1" ] && break; sleep 0.1; done
}

# time_of <command...>: wall seconds and peak resident KiB of the command and its children.
time_of() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  cat "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

serve clean
url=$(head -n1 "$work/clean")
: >"$work/ours"
: >"$work/pair"
: >"$work/mem"
for _ in $(seq "$rounds"); do
  read -r s m < <(MORVEND_URL="$url" time_of "$bin" runs evidence 1 boot disk.img -o "$work/by-morvend")
  echo "$s" >>"$work/ours"
  echo "$m" >>"$work/mem"
  rm -f "$work/by-morvend"
  read -r s pm < <(time_of bash -c 'curl -s -f -o "$1" "$2" && sha256sum "$1" >/dev/null' _ "$work/by-curl" "$url$target")
  echo "$s" >>"$work/pair"
  rm -f "$work/by-curl"
done
ours=$(median <"$work/ours")
pair=$(median <"$work/pair")
peak=$(sort -n "$work/mem" | tail -n1)

serve cut "$((mib * 1048576 / 2))"
cut=$(head -n1 "$work/cut")
read -r resumed _ < <(MORVEND_URL="$cut" time_of "$bin" runs evidence 1 boot disk.img -o "$work/resumed")
cmp -s "$work/resumed" "$work/source" || { echo "the resumed download differs from the source" >&2; exit 1; }

awk -v mib="$mib" -v r="$rounds" -v o="$ours" -v p="$pair" -v k="$peak" -v c="$resumed" 'BEGIN {
  printf "file: %d MiB from the portal double on 127.0.0.1, median of %d rounds\n", mib, r
  printf "morvend runs evidence -o FILE:      %6.2f s  (%.0f MiB/s)\n", o, mib / o
  printf "curl -o FILE URL && sha256sum FILE: %6.2f s  (%.0f MiB/s)\n", p, mib / p
  printf "ratio morvend / curl+sha256sum:     %6.2f\n", o / p
  printf "peak memory of morvend:             %6.1f MiB\n", k / 1024
  printf "cut at half, resumed:               %6.2f s  (%.2f s more than unbroken)\n", c, c - o
}'
