#!/usr/bin/env bash
# Cache save and restore of a generated 256 MiB tree, against what a user
# would run instead, all to the same small cache server on 127.0.0.1 (it
# keeps entries on disk, so its own memory does not depend on the size):
#
#   save:    morvend cache save      | tar czf - | curl -T -  | tar cf - | pigz | curl -T -
#   restore: morvend cache restore   | curl | tar xzf -       | curl | pigz -d | tar xf -
#
# The six commands run interleaved, round after round (the order turned each
# round), so that a machine whose load changes treats them alike. Prints the
# median wall clock of each, the ratios against the pipelines (median and
# the range of the rounds), CPU time and peak memory (max RSS).
#
#   bench/cache.sh <build> [size-MiB]       ROUNDS=n sets the rounds (5)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
size_mib=${2:-256}
rounds=${ROUNDS:-5}
morvend=$build/morvend
[ -x "$morvend" ] || { echo "no $morvend: build it first" >&2; exit 1; }
for tool in curl tar gzip pigz python3 /usr/bin/time; do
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
save_m="$morvend cache save m tree"
save_p="tar czf - tree | curl -sf -T - $url/run/cache/p -o /dev/null"
save_q="tar cf - tree | pigz | curl -sf -T - $url/run/cache/q -o /dev/null"
# All three restores read the entry that morvend saved: the same bytes.
restore_m="$morvend cache restore m $work/out/m"
restore_p="mkdir -p $work/out/p && curl -sf $url/run/cache/m | tar xzf - -C $work/out/p"
restore_q="mkdir -p $work/out/q && curl -sf $url/run/cache/m | pigz -d | tar xf - -C $work/out/q"
names=("morvend cache save" "tar czf | curl -T" "tar cf | pigz | curl -T"
       "morvend cache restore" "curl | tar xzf" "curl | pigz -d | tar xf")
cmds=("$save_m" "$save_p" "$save_q" "$restore_m" "$restore_p" "$restore_q")

# One save each way first, so that the restores have an entry.
eval "$save_m"; eval "$save_p"; eval "$save_q"
ls -l "$work/store" | awk 'NR>1 {print "entry " $9 ": " $5 " bytes"}'

mkdir -p "$work/out"
: > "$work/times"
for round in $(seq "$rounds"); do
  for k in $(seq 0 5); do
    i=$(( (k + round) % 6 ))
    rm -rf "${work:?}/out"/*
    sync
    # wall s, user s, sys s, max RSS KiB
    /usr/bin/time -f "%e %U %S %M" -o "$work/one" bash -c "${cmds[$i]}" >/dev/null
    echo "$i $(tail -1 "$work/one")" >> "$work/times"
  done
  echo "round $round of $rounds done" >&2
done

python3 - "$work/times" "${names[@]}" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
names = sys.argv[2:]
runs = {i: [] for i in range(6)}
for r in rows:
    runs[int(r[0])].append((float(r[1]), float(r[2]) + float(r[3]), int(r[4])))
med = lambda i, k: statistics.median(x[k] for x in runs[i])
print(f"{'command':26} {'wall median':>11} {'min':>6} {'max':>6} {'CPU median':>10} {'max RSS':>10}")
for i, n in enumerate(names):
    w = [x[0] for x in runs[i]]
    print(f"{n:26} {med(i, 0):10.2f}s {min(w):5.2f}s {max(w):5.2f}s {med(i, 1):9.2f}s "
          f"{max(x[2] for x in runs[i]) / 1024:7.1f} MiB")
for ours, theirs in ((0, 1), (0, 2), (3, 4), (3, 5)):
    per = [a[0] / b[0] for a, b in zip(runs[ours], runs[theirs])]
    print(f"{names[ours]} / {names[theirs]}: {med(ours, 0) / med(theirs, 0):.2f}x wall "
          f"(rounds {min(per):.2f} to {max(per):.2f}), {med(ours, 1) / med(theirs, 1):.2f}x CPU")
PY

rm -rf "${work:?}/out"/*
"$morvend" cache restore m "$work/out/m"
diff -r tree "$work/out/m/tree" && echo "restored tree matches the source"
