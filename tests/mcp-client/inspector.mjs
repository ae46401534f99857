// The MCP Inspector's command-line mode against `morvend mcp`: it lists the
// tools and calls `validate`, as a developer checking a server would.
//   node inspector.mjs <morvend binary>
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const inspector = join(here, "node_modules/@modelcontextprotocol/inspector/clients/launcher/build/index.js");
const [morvend] = process.argv.slice(2).map((p) => resolve(p));
if (process.argv.length !== 3) {
  console.error("usage: node inspector.mjs <morvend>");
  process.exit(2);
}

async function inspect(dir, ...args) {
  const { stdout } = await promisify(execFile)(
    process.execPath,
    [inspector, "--cli", "-e", "MORVEND_NO_UPDATE_NOTE=1",
      morvend, "mcp", ...args],
    // HOME in the temporary folder: the Inspector keeps its catalogue there.
    { cwd: dir, env: { ...process.env, HOME: dir }, timeout: 60000 },
  );
  return JSON.parse(stdout);
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), "morvend-mcp-inspector-"));
  try {
    const { tools } = await inspect(dir, "--method", "tools/list");
    assert.equal(tools.length, 13);
    const validate = tools.find((t) => t.name === "validate");
    assert.equal(validate.annotations.openWorldHint, false);
    console.log(`tools/list: ${tools.length} tools`);

    const example = resolve(here, "../../examples/morvend.yaml");
    const result = await inspect(dir, "--method", "tools/call", "--tool-name", "validate", "--tool-arg", `path=${example}`);
    assert.equal(result.isError ?? false, false, JSON.stringify(result));
    assert.equal(result.structuredContent.ok, true);
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
    console.log(`tools/call validate: ok, ${result.structuredContent.scenarios} scenarios`);
    console.log("ok");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack ?? e}`);
  process.exit(1);
});
