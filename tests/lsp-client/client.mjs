// Drives `morvend lsp` as an editor does, through the protocol client of
// vscode-languageserver-protocol over the process's standard streams: the
// handshake, diagnostics as a document is typed (a burst of incremental
// changes included), hover, completion while the text does not load,
// closing, and the exit code after shutdown and exit.
//   node client.mjs <morvend binary>
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import {
  createProtocolConnection, StreamMessageReader, StreamMessageWriter,
  InitializeRequest, InitializedNotification, ShutdownRequest, ExitNotification,
  DidOpenTextDocumentNotification, DidChangeTextDocumentNotification,
  DidCloseTextDocumentNotification, PublishDiagnosticsNotification,
  HoverRequest, CompletionRequest, TextDocumentSyncKind,
} from 'vscode-languageserver-protocol/node.js';

const bin = process.argv[2];
const server = spawn(bin, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
const exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
const conn = createProtocolConnection(
  new StreamMessageReader(server.stdout), new StreamMessageWriter(server.stdin));

const uri = 'file:///project/morvend.yaml';
const published = [];  // every publication for uri, in order
const waiters = [];
conn.onNotification(PublishDiagnosticsNotification.type, (p) => {
  if (p.uri !== uri) return;
  published.push(p);
  for (const w of waiters.splice(0)) w();
});
conn.listen();

// The next publication that satisfies `ok`, or the test fails after a minute.
async function publication(ok) {
  const deadline = Date.now() + 60000;
  for (;;) {
    const found = published.find(ok);
    if (found) return found;
    assert.ok(Date.now() < deadline, 'no such publication: ' + JSON.stringify(published.at(-1)));
    await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 1000); });
  }
}

const sound = [
  'project: demo',
  'repo: o/demo',
  'build: {run: make}',
  'runner: {template: r, run: ./run $SCENARIO}',
  'templates:',
  '  t: {image: t.img}',
  'checkpoints:',
  '  installed: {vms: [t]}',
  'scenarios:',
  '  boot:',
  '    vms: [t]',
  '    timeout: 5m',
  '    fast: true',
  '',
].join('\n');

const init = await conn.sendRequest(InitializeRequest.type, {
  processId: process.pid, rootUri: null,
  capabilities: { general: { positionEncodings: ['utf-16'] } },
});
assert.equal(init.serverInfo.name, 'morvend');
assert.equal(init.capabilities.positionEncoding, 'utf-16');
assert.equal(init.capabilities.textDocumentSync.openClose, true);
assert.equal(init.capabilities.textDocumentSync.change, TextDocumentSyncKind.Incremental);
assert.equal(init.capabilities.hoverProvider, true);
assert.ok(init.capabilities.completionProvider);
await conn.sendNotification(InitializedNotification.type, {});

// A sound text: an empty list.
await conn.sendNotification(DidOpenTextDocumentNotification.type, {
  textDocument: { uri, languageId: 'yaml', version: 1, text: sound },
});
let p = await publication((x) => x.version === 1);
assert.deepEqual(p.diagnostics, []);

// A burst of incremental changes, as typing sends them: the timeout line
// is deleted, then "timeout: 20m" is typed back one character at a time.
// Line 11 is "    timeout: 5m".
let version = 1;
const change = (range, text) => conn.sendNotification(DidChangeTextDocumentNotification.type, {
  textDocument: { uri, version: ++version }, contentChanges: [{ range, text }],
});
await change({ start: { line: 11, character: 0 }, end: { line: 12, character: 0 } }, '');
const typed = '    timeout: 20m\n';
for (let i = 0; i < typed.length; ++i) {
  await change({ start: { line: 11, character: i }, end: { line: 11, character: i } }, typed[i]);
}
const newest = version;
p = await publication((x) => x.version === newest);
assert.deepEqual(p.diagnostics, []);
for (let i = 1; i < published.length; ++i) {
  assert.ok(published[i - 1].version < published[i].version,
    `version ${published[i].version} published after ${published[i - 1].version}`);
}

// A problem: the scenario's timeout removed again. The diagnostic covers
// the scenario's key on its line (line 10 in validate's count).
await change({ start: { line: 11, character: 0 }, end: { line: 12, character: 0 } }, '');
p = await publication((x) => x.version === version);
assert.equal(p.diagnostics.length, 1);
const d = p.diagnostics[0];
assert.equal(d.message,
  'scenarios.boot: timeout is required (e.g. 20m); a step without an end is marked LOST after it');
assert.equal(d.severity, 1);
assert.equal(d.source, 'morvend');
assert.deepEqual(d.range, { start: { line: 9, character: 2 }, end: { line: 9, character: 6 } });

// Hover on a key: what it means in its place.
const hover = await conn.sendRequest(HoverRequest.type, {
  textDocument: { uri }, position: { line: 10, character: 5 },
});
assert.equal(hover.contents.kind, 'markdown');
assert.match(hover.contents.value, /vms/);

// A half-typed key: the text no longer loads, and completion still offers
// the keys of a scenario.
await change({ start: { line: 11, character: 0 }, end: { line: 11, character: 0 } }, '    tim\n');
p = await publication((x) => x.version === version);
assert.equal(p.diagnostics.length, 1);
let items = await conn.sendRequest(CompletionRequest.type, {
  textDocument: { uri }, position: { line: 11, character: 7 },
});
items = Array.isArray(items) ? items : items.items;
assert.ok(items.some((i) => i.label === 'timeout'), JSON.stringify(items.map((i) => i.label)));
assert.ok(!items.some((i) => i.label === 'image'), 'a template key offered in a scenario');

// Names the file defines: the templates in a scenario's VMs.
items = await conn.sendRequest(CompletionRequest.type, {
  textDocument: { uri }, position: { line: 10, character: 11 },
});
items = Array.isArray(items) ? items : items.items;
assert.ok(items.some((i) => i.label === 't'), JSON.stringify(items.map((i) => i.label)));

// Closing clears the document's diagnostics.
const before = published.length;
await conn.sendNotification(DidCloseTextDocumentNotification.type, { textDocument: { uri } });
p = await publication((x) => published.indexOf(x) >= before);
assert.deepEqual(p.diagnostics, []);

await conn.sendRequest(ShutdownRequest.type);
await conn.sendNotification(ExitNotification.type);
assert.equal(await exited, 0);
conn.dispose();
console.log('morvend lsp: every check passed');
