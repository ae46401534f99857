#!/usr/bin/env bash
# Latency of `morvend mcp` over stdio: pings and tools/list, one request at a
# time (each answer read before the next request is written) and all at once
# through a pipe. `cat` echoing the same lines is the floor of the stdio
# round trip itself.
# Then pings while a run_wait follows a run of the demo portal (the answer
# must not wait for the tool), and, with MCP_BENCH_BASE naming another
# morvend binary (an earlier build), the same pings against it in the same
# run, for the ratio.
#   bench/mcp.sh <build> ; MCP_BENCH_N sets the number of requests (10000)
set -euo pipefail
build=${1:-build}
bin=$(realpath "$build/morvend")
here=$(cd "$(dirname "$0")" && pwd)
n=${MCP_BENCH_N:-10000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export MORVEND_NO_UPDATE_NOTE=1

echo "-- one request at a time"
for method in ping tools/list; do
  node "$here/mcp_roundtrip.mjs" "$n" "$method" "$bin" mcp
done
node "$here/mcp_roundtrip.mjs" "$n" ping cat | sed 's/^/cat (floor): /'

echo "-- all requests through a pipe"
for method in ping tools/list; do
  for ((i = 1; i <= n; i++)); do printf '{"jsonrpc":"2.0","id":%d,"method":"%s"}\n' "$i" "$method"; done >"$tmp/in"
  /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" "$bin" mcp <"$tmp/in" >"$tmp/out"
  answers=$(wc -l <"$tmp/out")
  [ "$answers" -eq "$n" ] || { echo "expected $n answers, got $answers" >&2; exit 1; }
  read -r wall user sys kb <"$tmp/time"
  printf '%d %s: wall %s s, server CPU %.2f s (user %s + sys %s), peak %d MiB, %d bytes out\n' \
    "$n" "$method" "$wall" "$(awk "BEGIN { print $user + $sys }")" "$user" "$sys" $((kb / 1024)) "$(wc -c <"$tmp/out")"
done

echo "-- pings while run_wait follows a run"
"$build/tests/portal-double" --demo >"$tmp/portal" &
portal=$!
trap 'kill $portal 2>/dev/null; rm -rf "$tmp"' EXIT
until [ -s "$tmp/portal" ]; do sleep 0.1; done
url=$(head -1 "$tmp/portal")
echo tok >"$tmp/token"
export MORVEND_URL=$url MORVEND_TOKEN_FILE=$tmp/token
run=$(curl -s -X POST -d '{"kind":"pipeline","args":"demo main"}' "$url/api/runs" | sed 's/[^0-9]//g')
MCP_BENCH_WAIT=$run node "$here/mcp_roundtrip.mjs" "$n" ping "$bin" mcp | sed 's/^/during run_wait: /'

if [ -n "${MCP_BENCH_BASE:-}" ]; then
  echo "-- the same $n pings, this build and the base, one after the other"
  for b in "$bin" "$(realpath "$MCP_BENCH_BASE")"; do
    node "$here/mcp_roundtrip.mjs" "$n" ping "$b" mcp | sed "s|^|$(basename "$b"): |"
  done
fi
