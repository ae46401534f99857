// One request at a time over stdio: write a line, wait for the answer line,
// then the next. Prints the wall time and the server's CPU time. The first
// 1,000 round trips warm up the driver itself and are not timed (the CPU
// time, counted by the server's process, includes them). With MCP_BENCH_WAIT
// set to a run id, a run_wait of that run is started first and keeps
// running (polling the portal) while the requests are timed; its progress
// notes are skipped.
//   node mcp_roundtrip.mjs <count> <method> <server command...>
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [count, method, ...command] = process.argv.slice(2);
const n = Number(count);
const dir = mkdtempSync(join(tmpdir(), "mcp-bench-"));
const timeFile = join(dir, "time");
const server = spawn("/usr/bin/time", ["-f", "%U %S %M", "-o", timeFile, ...command], {
  stdio: ["pipe", "pipe", "inherit"],
});

let buffered = "";
let waiting = null;
server.stdout.setEncoding("utf8");
server.stdout.on("data", (chunk) => {
  buffered += chunk;
  let nl;
  while ((nl = buffered.indexOf("\n")) >= 0) {
    const line = buffered.slice(0, nl);
    buffered = buffered.slice(nl + 1);
    // Progress notes and the wait's own answer are not round trips.
    if (line.includes('"method":"notifications/') || line.startsWith('{"id":"wait"')) continue;
    const w = waiting;
    waiting = null;
    w(line);
  }
});

function roundTrip(i) {
  return new Promise((resolve) => {
    waiting = resolve;
    server.stdin.write(`{"jsonrpc":"2.0","id":${i},"method":"${method}"}\n`);
  });
}

const wait = process.env.MCP_BENCH_WAIT;
if (wait) {
  server.stdin.write(
    `{"jsonrpc":"2.0","id":"wait","method":"tools/call","params":{"name":"run_wait","arguments":{"id":${wait},"timeout_s":1800},"_meta":{"progressToken":1}}}\n`,
  );
}
const warm = 1000;
const first = await roundTrip(-1);
if (command[command.length - 1] === "mcp" && !first.startsWith(`{"id":-1,`)) {
  console.error(`unexpected answer: ${first.slice(0, 200)}`);
  process.exit(1);
}
for (let i = 2; i <= warm; i++) await roundTrip(-i);
const start = process.hrtime.bigint();
for (let i = 1; i <= n; i++) await roundTrip(i);
const wall = Number(process.hrtime.bigint() - start) / 1e9;
// The wait is cancelled, as a host does, so the server ends at once.
if (wait) server.stdin.write(`{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"wait"}}\n`);
server.stdin.end();
await new Promise((resolve) => server.on("close", resolve));
const [user, sys, kb] = readFileSync(timeFile, "utf8").trim().split(/\s+/).map(Number);
rmSync(dir, { recursive: true, force: true });
console.log(
  `${n} ${method} round trips: wall ${wall.toFixed(3)} s (${((wall / n) * 1e6).toFixed(1)} us each), ` +
    `server CPU for ${n + warm} ${(user + sys).toFixed(2)} s (user ${user.toFixed(2)} + sys ${sys.toFixed(2)}), peak ${Math.round(kb / 1024)} MiB`,
);
