// Runs yaml-language-server over stdio as an editor does, with the schema of
// `morvend schema` mapped to morvend.yaml, and checks what a user sees: a
// diagnostic on an unknown key and on a value of the wrong type, none on a
// sound file, and a key's description on hover.
//   node editor.mjs <morvend binary> <source tree>
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [morvend, root] = process.argv.slice(2);
const dir = mkdtempSync(join(tmpdir(), "morvend-schema-"));
const schemaPath = join(dir, "morvend.schema.json");
writeFileSync(schemaPath, execFileSync(morvend, ["schema"]));

const bin = createRequire(import.meta.url).resolve("yaml-language-server/bin/yaml-language-server");
const server = spawn(process.execPath, [bin, "--stdio"], { stdio: ["pipe", "pipe", "inherit"] });

// Content-Length framing, both ways.
let buffer = Buffer.alloc(0);
const waiting = new Map(); // request id -> resolve
const diagnostics = new Map(); // uri -> [resolve]
let nextId = 1;
server.stdout.on("data", (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  for (;;) {
    const end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
    if (buffer.length < end + 4 + length) return;
    const message = JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString());
    buffer = buffer.subarray(end + 4 + length);
    receive(message);
  }
});
function send(message) {
  const body = Buffer.from(JSON.stringify({ jsonrpc: "2.0", ...message }));
  server.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
  server.stdin.write(body);
}
function receive(m) {
  if (m.id !== undefined && m.method) {
    // The server's own requests (configuration, registrations): the settings, or nothing.
    send({ id: m.id, result: m.method === "workspace/configuration" ? m.params.items.map(() => settings.yaml) : null });
  } else if (m.id !== undefined) {
    waiting.get(m.id)?.(m);
  } else if (m.method === "textDocument/publishDiagnostics") {
    const list = diagnostics.get(m.params.uri) ?? [];
    diagnostics.set(m.params.uri, list);
    list.shift()?.(m.params.diagnostics);
  }
}
const request = (method, params) =>
  new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    send({ id, method, params });
  });
// The next diagnostics published for the document with any entry, or the
// empty list after the server went quiet.
const diagnosticsOf = (uri, wantSome) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => (wantSome ? reject(new Error(`no diagnostics for ${uri}`)) : resolve([])), 20000);
    const wait = (d) => {
      if (wantSome && d.length === 0) {
        diagnostics.get(uri).push(wait);
        return;
      }
      clearTimeout(timer);
      resolve(d);
    };
    if (!diagnostics.has(uri)) diagnostics.set(uri, []);
    diagnostics.get(uri).push(wait);
  });

const settings = {
  yaml: {
    validate: true,
    hover: true,
    completion: true,
    schemaStore: { enable: false },
    schemas: { [pathToFileURL(schemaPath).href]: "morvend.yaml" },
  },
};

let failures = 0;
const fail = (what) => {
  console.error(`FAILED: ${what}`);
  failures++;
};

try {
  await request("initialize", {
    processId: process.pid,
    rootUri: pathToFileURL(dir).href,
    capabilities: { textDocument: { publishDiagnostics: {}, hover: { contentFormat: ["markdown"] } } },
  });
  send({ method: "initialized", params: {} });
  send({ method: "workspace/didChangeConfiguration", params: { settings } });

  const open = (name, text) => {
    const uri = pathToFileURL(join(dir, name, "morvend.yaml")).href;
    send({ method: "textDocument/didOpen", params: { textDocument: { uri, languageId: "yaml", version: 1, text } } });
    return uri;
  };

  // A file with an unknown key (line 3) and a word for a number (line 4).
  const wrongText = readFileSync(join(root, "examples/morvend.yaml"), "utf8")
    .replace("repo: netlab/edgebox\n", "repo: netlab/edgebox\nbogus: 1\nparallel: four\n")
    .replace("\nparallel: 4\n", "\n");
  const wrongLines = wrongText.split("\n");
  const wrong = open("wrong", wrongText);
  const got = await diagnosticsOf(wrong, true);
  const at = (key) => wrongLines.findIndex((l) => l.startsWith(`${key}:`));
  const expect = [
    [at("bogus"), /not allowed/i],
    [at("parallel"), /incorrect type|integer/i],
  ];
  for (const [line, message] of expect) {
    if (!got.some((d) => d.range.start.line === line && message.test(d.message))) {
      fail(`no diagnostic ${message} on line ${line + 1}: ${JSON.stringify(got)}`);
    }
  }
  if (got.length !== expect.length) fail(`other diagnostics than expected: ${JSON.stringify(got)}`);

  // The sound example: nothing to say.
  const sound = open("sound", readFileSync(join(root, "examples/morvend.yaml"), "utf8"));
  const none = await diagnosticsOf(sound, false);
  if (none.length) fail(`the sound example has diagnostics: ${JSON.stringify(none)}`);

  // Hover on a scenario's timeout: its description from the catalogue.
  const lines = readFileSync(join(root, "examples/morvend.yaml"), "utf8").split("\n");
  const line = lines.findIndex((l) => l.startsWith("    timeout:"));
  const hover = await request("textDocument/hover", { textDocument: { uri: sound }, position: { line, character: 6 } });
  const text = JSON.stringify(hover.result ?? "");
  if (!text.includes("a step without an end is marked LOST")) fail(`hover on timeout: ${text}`);

  await request("shutdown", null);
  send({ method: "exit" });
} catch (e) {
  fail(e.message);
  server.kill();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
if (failures) process.exit(1);
console.log("yaml-language-server: the unknown key and the wrong type reported, the example sound, hover shows the description");
