// Reads the schema `morvend schema` prints with ajv's draft 2020-12 validator
// (strict mode: every keyword must be one it knows) and checks it against
// the project files of the repository: the whole examples validate as they
// stand, the how-to guide's fragments with no key required, and files with
// the usual mistakes fail at the right place.
//   node ajv.mjs <morvend binary> <source tree>
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import Ajv2020 from "ajv/dist/2020.js";
import { parse } from "yaml";

const [morvend, root] = process.argv.slice(2);
const schema = JSON.parse(execFileSync(morvend, ["schema"], { encoding: "utf8" }));

const ajv = new Ajv2020({ strict: true, allowUnionTypes: true, allErrors: true });
// The editors' hover text (VS Code's YAML support and yaml-language-server).
ajv.addVocabulary(["markdownDescription"]);
const whole = ajv.compile(schema);

// A fragment of the guide shows one section: nothing is required of it.
const relaxed = JSON.parse(JSON.stringify(schema), (key, value) =>
  key === "required" ? undefined : value);
const fragment = ajv.compile(relaxed);

let failures = 0;
const fail = (what) => {
  console.error(`FAILED: ${what}`);
  failures++;
};
const errorsOf = (validate) =>
  (validate.errors ?? []).map((e) => `${e.instancePath || "/"} ${e.message}`).join("; ");

function check(name, text, validate) {
  let doc;
  try {
    doc = parse(text);
  } catch (e) {
    fail(`${name}: not YAML: ${e.message}`);
    return;
  }
  if (!validate(doc)) fail(`${name}: ${errorsOf(validate)}`);
}

// Whole project files.
const files = ["examples/morvend.yaml", "fuzz/corpus/example.yaml"];
for (const f of files) check(f, readFileSync(join(root, f), "utf8"), whole);

// Every yaml block of the documents: a whole file when it names the project
// and its scenarios.
let blocks = 0;
for (const doc of readdirSync(join(root, "docs")).filter((f) => f.endsWith(".md"))) {
  const text = readFileSync(join(root, "docs", doc), "utf8");
  const found = [...text.matchAll(/^```yaml\n([\s\S]*?)^```$/gm)];
  found.forEach((m, i) => {
    const body = m[1];
    check(`docs/${doc} yaml block ${i + 1}`, body, /^project:/m.test(body) && /^scenarios:/m.test(body) ? whole : fragment);
    blocks++;
  });
}
if (blocks < 20) fail(`only ${blocks} yaml blocks found in docs/: has their fence changed?`);
check("fuzz/corpus/shortforms.yaml", readFileSync(join(root, "fuzz/corpus/shortforms.yaml"), "utf8"),
  fragment);

// The mistakes validate names, each at its place.
const base = readFileSync(join(root, "examples/morvend.yaml"), "utf8");
const wrong = [
  ["an unknown top-level key", base + "bogus: 1\n", "/", "must NOT have additional properties"],
  ["a misspelt scenario key", base.replace("    timeout: 15m", "    tmeout: 15m"),
    "/scenarios/boot", "must NOT have additional properties"],
  ["a word for a number", base.replace("parallel: 4", "parallel: four"), "/parallel",
    "must be integer,null"],
  ["a chipset that does not exist", base.replace("machine: q35", "machine: i440"),
    "/templates/edgebox/machine", "must be equal to one of the allowed values"],
  ["a memory size without its unit", base.replace("memory: 2G", "memory: 2 GB"),
    "/templates/edgebox/memory", "must match pattern"],
  ["a watch that is neither off nor a watch", base.replace("ready: off", "ready: on"),
    "/scenarios/legacy-client/watch/ready", "must match exactly one schema in oneOf"],
  ["a duration without a unit", base.replace("timeout: 15m", "timeout: \"15\""),
    "/scenarios/boot/timeout", "must match a schema in anyOf"],
  ["a scenario name with capitals", base.replace("  boot:\n", "  Boot:\n"), "/scenarios",
    "property name must be valid"],
];
for (const [what, text, path, message] of wrong) {
  const ok = whole(parse(text));
  const hit = (whole.errors ?? []).some((e) => (e.instancePath || "/") === path && e.message.startsWith(message));
  if (ok || !hit) fail(`${what}: expected "${message}" at ${path}, got: ${ok ? "valid" : errorsOf(whole)}`);
}

if (failures) process.exit(1);
console.log(`ajv: ${files.length} files and ${blocks} yaml blocks of docs/ valid; ${wrong.length} mistakes found`);
