// Drives `morvend mcp` with the official MCP TypeScript SDK client over
// stdio, against the demo portal double: connect and initialize, ping, list
// the tools, and call them as an agent would.
//   node client.mjs <morvend binary> <portal-double binary>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ErrorCode, McpError } from "@modelcontextprotocol/sdk/types.js";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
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

function valueOf(result) {
  assert.equal(result.isError ?? false, false, `tool failed: ${JSON.stringify(result)}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return JSON.parse(result.content[0].text);
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), "morvend-mcp-client-"));
  const portal = await startPortal();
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
      MORVEND_URL: portal.url,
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
    }
    console.log(`tools/list: ${names.length} tools`);

    const started = valueOf(await client.callTool({ name: "run_start", arguments: { project: "demo", only: "boot" } }));
    assert.equal(typeof started.id, "number");
    const status = valueOf(await client.callTool({ name: "run_status", arguments: { id: started.id } }));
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

    const none = valueOf(await client.callTool({ name: "validate", arguments: { path: join(dir, "absent.yaml") } }));
    assert.equal(none.ok, false);
    assert.equal(none.problems.length, 1);
    assert.equal(none.scenarios, undefined);
    console.log(`validate: ${none.problems[0]}`);
    const example = resolve(dirname(fileURLToPath(import.meta.url)), "../../examples/morvend.yaml");
    const sound = valueOf(await client.callTool({ name: "validate", arguments: { path: example } }));
    assert.deepEqual(sound.problems, []);
    assert.equal(sound.ok, true);
    assert.ok(sound.scenarios > 0);
    console.log(`validate: examples/morvend.yaml ok, ${sound.scenarios} scenarios`);
    console.log("ok");
  } finally {
    await client.close();
    portal.child.kill("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack ?? e}`);
  process.exit(1);
});
