#!/usr/bin/env bash
# Cache save and restore of a generated 256 MiB tree, against what a user
# would run instead: `tar czf - DIR | curl -T - URL` and `curl URL | tar xzf -`,
# both to the same small cache server on 127.0.0.1 (it keeps entries on disk,
# so its own memory does not depend on the size). Prints wall-clock ratios and
# the peak memory of each side.
#
#   bench/cache.sh <build> [size-MiB]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
size_mib=${2:-256}
morvend=$build/morvend
[ -x "$morvend" ] || { echo "no $morvend: build it first" >&2; exit 1; }
for tool in hyperfine curl tar gzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/cache.sh needs $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/morvend-cache-bench.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the tree: thousands of small files and a few large ones
python3 - "$work/src/tree" "$size_mib" <<'PY'
import base64, os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rnd = random.Random(5)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 10))) for _ in range(4000)]
def text(n):
    out, size = [], 0
    while size < n:
        line = ' '.join(rnd.choice(words) for _ in range(rnd.randint(4, 14))) + '\n'
        out.append(line); size += len(line)
    return ''.join(out)[:n].encode()
small_total = total // 4
made = 0
i = 0
while made < small_total:
    d = os.path.join(root, 'src', f'mod{i // 100:03}')
    os.makedirs(d, exist_ok=True)
    n = rnd.randint(512, 48 * 1024)
    with open(os.path.join(d, f'file{i:05}.txt'), 'wb') as f:
        f.write(text(n))
    made += n; i += 1
big = (total - made) // 4
os.makedirs(os.path.join(root, 'big'), exist_ok=True)
block = text(1 << 20)
for k in range(4):
    with open(os.path.join(root, 'big', f'blob{k}.bin'), 'wb') as f:
        left = big
        while left > 0:
            # Text with random runs mixed in: compresses about as build
            # output does, neither trivially nor not at all.
            piece = block if k % 2 == 0 else base64.b64encode(os.urandom(3 << 18))
            piece = piece[:left]
            f.write(piece); left -= len(piece)
    os.symlink(f'blob{k}.bin', os.path.join(root, 'big', f'link{k}'))
print(f'tree: {i} small files, 4 large, {made + 4 * big} bytes', file=sys.stderr)
PY

# ---- the cache server: PUT (chunked or not) to a file, GET it back
mkdir -p "$work/store"
python3 - "$work/store" > "$work/port" <<'PY' &
import http.server, os, shutil, socketserver, sys, urllib.parse
store = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def file(self):
        return os.path.join(store, urllib.parse.quote(urllib.parse.urlsplit(self.path).path, safe=''))
    def do_PUT(self):
        with open(self.file() + '.tmp', 'wb') as f:
            if 'chunked' in self.headers.get('Transfer-Encoding', ''):
                while True:
                    n = int(self.rfile.readline().split(b';')[0], 16)
                    if n == 0:
                        self.rfile.readline(); break
                    f.write(self.rfile.read(n)); self.rfile.readline()
            else:
                left = int(self.headers.get('Content-Length', 0))
                while left > 0:
                    b = self.rfile.read(min(left, 1 << 20)); f.write(b); left -= len(b)
        os.replace(self.file() + '.tmp', self.file())
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def do_GET(self):
        try:
            f = open(self.file(), 'rb')
        except OSError:
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        with f:
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size)); self.end_headers()
            shutil.copyfileobj(f, self.wfile, 1 << 20)
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(('127.0.0.1', 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")"
export MORVEND_API=$url MORVEND_TOKEN=bench SCENARIO=bench

cd "$work/src"
# One save each way first, so that both restores have an entry.
"$morvend" cache save m tree
tar czf - tree | curl -sf -T - "$url/run/cache/p" -o /dev/null
ls -l "$work/store" | awk 'NR>1 {print "entry " $9 ": " $5 " bytes"}'

mkdir -p "$work/out"
hyperfine --warmup 0 --runs "${RUNS:-3}" --export-json "$work/h.json" \
  -n "morvend cache save" "$morvend cache save m tree" \
  -n "tar czf | curl -T" "tar czf - tree | curl -sf -T - $url/run/cache/p -o /dev/null" \
  --prepare "rm -rf $work/out/*" \
  -n "morvend cache restore" "$morvend cache restore m $work/out/m" \
  -n "curl | tar xzf" "mkdir -p $work/out/p && curl -sf $url/run/cache/p | tar xzf - -C $work/out/p"

python3 - "$work/h.json" <<'PY'
import json, sys
r = {x['command']: x for x in json.load(open(sys.argv[1]))['results']}
for ours, theirs in (('morvend cache save', 'tar czf | curl -T'), ('morvend cache restore', 'curl | tar xzf')):
    a, b = r[ours], r[theirs]
    print(f"{ours}: {a['mean']:.2f} s (user+sys {a['user'] + a['system']:.2f} s); "
          f"{theirs}: {b['mean']:.2f} s (user+sys {b['user'] + b['system']:.2f} s); "
          f"ratio {a['mean'] / b['mean']:.2f}x wall, {(a['user'] + a['system']) / (b['user'] + b['system']):.2f}x CPU")
PY

# Peak memory (maximum resident set) of each side, one run each.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rm -rf "$work/out"/*
echo "peak memory, morvend cache save:    $(peak "$morvend" cache save m tree) KiB"
echo "peak memory, morvend cache restore: $(peak "$morvend" cache restore m "$work/out/m") KiB"
diff -r tree "$work/out/m/tree" && echo "restored tree matches the source"
