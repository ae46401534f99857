// Drives `morvend mcp` with the official MCP TypeScript SDK client over
// stdio, against the demo portal double: connect and initialize, ping, list
// the tools with their hints, call them as an agent would (every structured
// result checked against its tool's output schema with ajv), follow a run
// with a request time limit shorter than the wait, and abort a wait.
//   node client.mjs <morvend binary> <portal-double binary>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ErrorCode, McpError } from "@modelcontextprotocol/sdk/types.js";
import Ajv from "ajv";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createServer, request } from "node:http";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const [morvend, portalDouble] = process.argv.slice(2).map((p) => resolve(p));
if (process.argv.length !== 4) {
  console.error("usage: node client.mjs <morvend> <portal-double>");
  process.exit(2);
}

const catalogue = [
  "runs_list", "run_start", "run_status", "run_wait", "run_explain", "run_grep", "run_diff",
  "run_results", "evidence_read", "run_decide", "run_cancel", "project_show", "validate",
];

// What each tool does to the world: [readOnly, destructive, idempotent, openWorld].
const hints = {
  runs_list: [true, false, true, true],
  run_start: [false, false, false, true],
  run_status: [true, false, true, true],
  run_wait: [true, false, true, true],
  run_explain: [true, false, true, true],
  run_grep: [true, false, true, true],
  run_diff: [true, false, true, true],
  run_results: [true, false, true, true],
  evidence_read: [true, false, true, true],
  run_decide: [false, true, false, true],
  run_cancel: [false, true, true, true],
  project_show: [true, false, true, true],
  validate: [true, false, true, false],
};

// In front of the demo portal: passes every request on and counts the polls
// of run_wait (GET /api/runs/<id>?output=0) per run.
function startCountingProxy(target) {
  const polls = new Map();
  const server = createServer((req, res) => {
    const poll = /^\/api\/runs\/(\d+)\?output=0$/.exec(req.url);
    if (req.method === "GET" && poll) polls.set(Number(poll[1]), (polls.get(Number(poll[1])) ?? 0) + 1);
    const out = request(new URL(req.url, target), { method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    out.on("error", (e) => res.destroy(e));
    req.pipe(out);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ server, polls, url: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

// The demo portal prints its address on its first line.
function startPortal() {
  const child = spawn(portalDouble, ["--demo"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let seen = "";
    const timer = setTimeout(() => reject(new Error("the portal double printed no address")), 20000);
    child.on("error", reject);
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      const nl = seen.indexOf("\n");
      if (nl >= 0) {
        clearTimeout(timer);
        resolve({ child, url: seen.slice(0, nl).trim() });
      }
    });
  });
}

// Each tool's output schema, compiled by a real JSON Schema validator.
const ajv = new Ajv({ strict: true, allErrors: true });
const validators = new Map();

// The value of a successful call, from its text; its structured result must
// satisfy the tool's output schema and hold the same value.
function valueOf(name, result) {
  assert.equal(result.isError ?? false, false, `tool failed: ${JSON.stringify(result)}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  const value = JSON.parse(result.content[0].text);
  const validate = validators.get(name);
  if (value !== null) {
    assert.ok(validate(result.structuredContent), `${name}: ${ajv.errorsText(validate.errors)}`);
    assert.deepEqual(result.structuredContent, Array.isArray(value) ? { runs: value } : value, name);
  }
  return value;
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), "morvend-mcp-client-"));
  const portal = await startPortal();
  const proxy = await startCountingProxy(portal.url);
  const tokenFile = join(dir, "token");
  writeFileSync(tokenFile, "tok-sdk\n");
  const transport = new StdioClientTransport({
    command: morvend,
    args: ["mcp"],
    cwd: dir,
    env: {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      HOME: dir,
      TZ: "UTC",
      MORVEND_URL: proxy.url,
      MORVEND_TOKEN_FILE: tokenFile,
      MORVEND_NO_UPDATE_NOTE: "1",
    },
    stderr: "inherit",
  });
  const client = new Client({ name: "morvend-sdk-test", version: "1.0.0" });
  try {
    await client.connect(transport);
    const server = client.getServerVersion();
    assert.equal(server.name, "morvend");
    assert.match(server.version, /^\S+$/);
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.match(client.getInstructions() ?? "", /^morvend runs a project's test scenarios/);
    console.log(`initialized: ${server.name} ${server.version}`);

    await client.ping();

    const { tools } = await client.listTools();
    const names = tools.map((t) => t.name);
    assert.deepEqual(names, catalogue);
    for (const t of tools) {
      assert.equal(t.inputSchema.type, "object", t.name);
      assert.ok(t.description.length > 0, t.name);
      assert.ok(t.title.length > 0, t.name);
      const a = t.annotations;
      assert.deepEqual([a.readOnlyHint, a.destructiveHint, a.idempotentHint, a.openWorldHint], hints[t.name], t.name);
      assert.equal(t.outputSchema.type, "object", t.name);
      validators.set(t.name, ajv.compile(t.outputSchema));
    }
    console.log(`tools/list: ${names.length} tools with hints and output schemas`);

    // Every tool that reads runs, on the demo's finished run.
    const runs = valueOf("runs_list", await client.callTool({ name: "runs_list", arguments: { project: "demo" } }));
    assert.ok(runs.length > 0);
    for (const [name, args] of [
      ["run_explain", { id: 100 }], ["run_results", { id: 100 }], ["run_diff", { from: 100, to: 100 }],
      ["run_grep", { id: 100, regexp: "boot" }], ["project_show", { name: "demo" }],
    ]) {
      const result = await client.callTool({ name, arguments: args });
      if (!result.isError) valueOf(name, result);
    }

    const started = valueOf("run_start", await client.callTool({ name: "run_start", arguments: { project: "demo", only: "boot" } }));
    assert.equal(typeof started.id, "number");
    const status = valueOf("run_status", await client.callTool({ name: "run_status", arguments: { id: started.id } }));
    assert.equal(status.id, started.id);
    assert.equal(status.args, "demo only=boot");
    assert.ok(["queued", "running", "passed"].includes(status.status), status.status);
    console.log(`run_status: #${status.id} ${status.status}`);

    const missing = await client.callTool({ name: "run_status", arguments: { id: 999999 } });
    assert.equal(missing.isError, true);
    assert.equal(missing.content[0].text, "404 Not Found /api/runs/999999: no such run");

    const refused = await client.callTool({ name: "run_status", arguments: { id: "1/cancel" } });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text, "id: a run id");

    await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), (e) => {
      assert.ok(e instanceof McpError);
      assert.equal(e.code, ErrorCode.InvalidParams);
      assert.match(e.message, /unknown tool no_such_tool/);
      return true;
    });

    const none = valueOf("validate", await client.callTool({ name: "validate", arguments: { path: join(dir, "absent.yaml") } }));
    assert.equal(none.ok, false);
    assert.equal(none.problems.length, 1);
    assert.equal(none.scenarios, undefined);
    console.log(`validate: ${none.problems[0]}`);
    const example = resolve(dirname(fileURLToPath(import.meta.url)), "../../examples/morvend.yaml");
    const sound = valueOf("validate", await client.callTool({ name: "validate", arguments: { path: example } }));
    assert.deepEqual(sound.problems, []);
    assert.equal(sound.ok, true);
    assert.ok(sound.scenarios > 0);
    console.log(`validate: examples/morvend.yaml ok, ${sound.scenarios} scenarios`);

    await followARun(client, proxy);
    await abortAWait(client, transport, proxy);
    console.log("ok");
  } finally {
    await client.close();
    proxy.server.close();
    portal.child.kill("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  }
}

// The demo's run ends about four seconds after it starts, so the wait polls
// twice, ten seconds apart. The request's time limit is shorter than that:
// only the progress that renews it lets the answer arrive. A ping sent
// while the wait runs is answered before the wait is.
async function followARun(client, proxy) {
  const run = valueOf("run_start", await client.callTool({ name: "run_start", arguments: { project: "demo", only: "boot" } }));
  let waitEnded = false;
  let ping = null;
  const progress = [];
  const waited = client
    .callTool({ name: "run_wait", arguments: { id: run.id, timeout_s: 60 } }, undefined, {
      timeout: 8000,
      resetTimeoutOnProgress: true,
      onprogress: (p) => {
        progress.push(p);
        ping ??= client.ping().then(() => waitEnded);
      },
    })
    .then((result) => {
      waitEnded = true;
      return result;
    });
  const ended = valueOf("run_wait", await waited);
  assert.equal(ended.status, "passed");
  assert.equal(await ping, false, "the ping was answered only after the wait");
  assert.equal(proxy.polls.get(run.id), 2);
  assert.ok(progress.length >= 2, JSON.stringify(progress));
  for (const [i, p] of progress.entries()) {
    assert.equal(p.total, 60);
    assert.match(p.message, new RegExp(`^run #${run.id} (queued|running|passed)`));
    if (i > 0) assert.ok(p.progress > progress[i - 1].progress, JSON.stringify(progress));
  }
  console.log(`run_wait: #${run.id} passed after ${progress.length} progress notes, a ping answered meanwhile`);
}

// An aborted wait: the SDK sends the cancel, the server polls no more, sends
// no answer, and ends with exit code 0 when its input ends.
async function abortAWait(client, transport, proxy) {
  const run = valueOf("run_start", await client.callTool({ name: "run_start", arguments: { project: "demo", only: "boot" } }));
  const abort = new AbortController();
  let pollsAtAbort = -1;
  const errors = [];
  client.onerror = (e) => errors.push(e);
  await assert.rejects(
    client.callTool({ name: "run_wait", arguments: { id: run.id, timeout_s: 30 } }, undefined, {
      signal: abort.signal,
      onprogress: () => {
        if (pollsAtAbort >= 0) return;
        pollsAtAbort = proxy.polls.get(run.id);
        abort.abort("the user pressed stop");
      },
    }),
  );
  assert.equal(pollsAtAbort, 1);
  // Were the cancel ignored, the wait would poll on for 30 seconds and then
  // answer; the server ends only once it has.
  const server = transport._process;
  const exited = once(server, "exit");
  server.stdin.end();
  const [code] = await exited;
  assert.equal(code, 0);
  assert.equal(proxy.polls.get(run.id), pollsAtAbort, "a poll after the cancel");
  assert.deepEqual(errors, [], "an answer to the cancelled request");
  console.log(`run_wait aborted after ${pollsAtAbort} poll: no further poll, no answer`);
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack ?? e}`);
  process.exit(1);
});
