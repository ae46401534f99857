#!/usr/bin/env bash
# Uploading a release file: `morvend projects upload` (one pass: send and
# hash) against what a user would run otherwise, `sha256sum FILE` and then
# `curl -T FILE URL` (two passes). Both go to the portal double's streaming
# receiver, which hashes what arrives and keeps nothing. Prints the times,
# their ratio from one hyperfine run, and the peak memory of each side.
#
#   bench/upload.sh <build> [size]      size for head -c, default 1G
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
size=${2:-1G}
morvend=$build/morvend
double=$build/tests/portal-double
for tool in "$morvend" "$double"; do
  [ -x "$tool" ] || { echo "missing $tool: build the morvend and portal-double targets" >&2; exit 1; }
done

work=$(mktemp -d)
double_pid=
cleanup() {
  [ -n "$double_pid" ] && kill "$double_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$double" --uploads >"$work/url" &
double_pid=$!
for _ in $(seq 50); do [ -s "$work/url" ] && break; sleep 0.1; done
url=$(head -1 "$work/url")
echo "bench-token" >"$work/token"
export MORVEND_URL=$url MORVEND_TOKEN_FILE=$work/token MORVEND_NO_UPDATE_NOTE=1

file=$work/release.img
head -c "$size" /dev/urandom >"$file"
bytes=$(stat -c %s "$file")
echo "file: $bytes bytes (random), portal double at $url"

upload="$morvend projects upload bench v1 $file"
pair="sha256sum $file >/dev/null && curl -sS -o /dev/null -H 'Authorization: Bearer bench-token' -H 'Content-Type: application/octet-stream' -T $file $url/api/projects/bench/releases/v1/files/release.img"

# The check that both do the same work: the same digest on both sides.
ours=$($upload | cut -d' ' -f1)
theirs=$(sha256sum "$file" | cut -d' ' -f1)
[ "$ours" = "$theirs" ] || { echo "digest mismatch: $ours vs $theirs" >&2; exit 1; }

runs=${RUNS:-5}
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" -N -n "morvend projects upload" "$upload" \
    -n "sha256sum + curl -T" "bash -c \"$pair\""
else
  for i in $(seq "$runs"); do
    /usr/bin/time -f "morvend upload: %e s" $upload >/dev/null
    /usr/bin/time -f "sha256sum + curl: %e s" bash -c "$pair"
  done
fi

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory (max RSS, KiB): morvend upload $(peak $upload)," \
  "sha256sum $(peak sha256sum "$file"), curl -T $(peak curl -sS -o /dev/null -H 'Authorization: Bearer bench-token' -T "$file" "$url/api/projects/bench/releases/v1/files/release.img")"
