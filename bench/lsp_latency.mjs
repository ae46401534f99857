// Diagnostics latency of `morvend lsp` on one large project file: opens it,
// then sends bursts of incremental changes (each burst as fast as typing
// goes, a few ms apart) and times, from the last change of a burst, how long
// until the diagnostics of that version are published. Prints each burst's
// latency and the median and worst; the server's CPU time and peak memory
// come from /usr/bin/time.
//   node lsp_latency.mjs <file> <bursts> <changes per burst> <morvend binary>
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [file, burstsArg, changesArg, bin] = process.argv.slice(2);
const bursts = Number(burstsArg);
const changes = Number(changesArg);
const dir = mkdtempSync(join(tmpdir(), "lsp-bench-"));
const timeFile = join(dir, "time");
const server = spawn("/usr/bin/time", ["-f", "%U %S %M", "-o", timeFile, bin, "lsp"], {
  stdio: ["pipe", "pipe", "inherit"],
});

let buffered = Buffer.alloc(0);
const listeners = [];
server.stdout.on("data", (chunk) => {
  buffered = Buffer.concat([buffered, chunk]);
  for (;;) {
    const end = buffered.indexOf("\r\n\r\n");
    if (end < 0) return;
    const length = Number(/Content-Length: (\d+)/i.exec(buffered.subarray(0, end).toString())[1]);
    if (buffered.length < end + 4 + length) return;
    const message = JSON.parse(buffered.subarray(end + 4, end + 4 + length).toString());
    buffered = buffered.subarray(end + 4 + length);
    for (const l of listeners.splice(0)) l(message);
  }
});

function send(message) {
  const body = Buffer.from(JSON.stringify(message));
  server.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
  server.stdin.write(body);
}

// Resolves with the first message that satisfies ok.
function until(ok) {
  return new Promise((resolve) => {
    const listen = (m) => (ok(m) ? resolve(m) : listeners.push(listen));
    listeners.push(listen);
  });
}

const published = (version) => (m) =>
  m.method === "textDocument/publishDiagnostics" && m.params.version === version;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uri = "file:///bench/morvend.yaml";
const text = readFileSync(file, "utf8");

send({ jsonrpc: "2.0", id: 1, method: "initialize", params: { processId: null, rootUri: null, capabilities: {} } });
await until((m) => m.id === 1);
send({ jsonrpc: "2.0", method: "initialized", params: {} });

let start = performance.now();
send({ jsonrpc: "2.0", method: "textDocument/didOpen",
  params: { textDocument: { uri, languageId: "yaml", version: 1, text } } });
const first = await until(published(1));
console.log(`open: ${(performance.now() - start).toFixed(0)} ms to ${first.params.diagnostics.length} diagnostics`);

// Each change retypes the last character of the second line ("repo: lab/bench").
let version = 1;
const column = "repo: lab/bench".length - 1;
const latencies = [];
for (let b = 0; b < bursts; ++b) {
  for (let c = 0; c < changes; ++c) {
    version += 1;
    send({ jsonrpc: "2.0", method: "textDocument/didChange", params: {
      textDocument: { uri, version },
      contentChanges: [{ range: { start: { line: 1, character: column }, end: { line: 1, character: column + 1 } },
        text: version % 2 ? "h" : "H" }] } });
    if (c + 1 < changes) await sleep(30);
  }
  start = performance.now();
  await until(published(version));
  latencies.push(performance.now() - start);
  console.log(`burst ${b + 1}: ${changes} changes, ${latencies.at(-1).toFixed(0)} ms after the last`);
  await sleep(200);
}

send({ jsonrpc: "2.0", id: 2, method: "shutdown" });
await until((m) => m.id === 2);
send({ jsonrpc: "2.0", method: "exit" });
await new Promise((r) => server.on("exit", r));
latencies.sort((a, b) => a - b);
const [user, sys, kb] = readFileSync(timeFile, "utf8").trim().split(" ").map(Number);
console.log(`latency after the last change: median ${latencies[Math.floor(latencies.length / 2)].toFixed(0)} ms, worst ${latencies.at(-1).toFixed(0)} ms`);
console.log(`server: CPU ${(user + sys).toFixed(2)} s (user ${user} + sys ${sys}), peak ${Math.round(kb / 1024)} MiB`);
rmSync(dir, { recursive: true });
