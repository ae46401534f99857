// Reads one JUnit report with two independent consumers and prints, as one
// JSON line, what each of them makes of it: the totals the report declares
// and the outcome of every test case as that consumer sees it.
//   node read.mjs <report.xml>
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { parse as junit2json } from 'junit2json';

const require = createRequire(import.meta.url);
const { parse: testResultsParser } = require('test-results-parser');

const file = process.argv[2];

function fromTestResultsParser() {
  const r = testResultsParser({ type: 'junit', files: [file] });
  const cases = [];
  for (const s of r.suites) {
    for (const c of s.cases) cases.push({ suite: s.name, name: c.name, status: c.status, message: c.failure ?? '' });
  }
  // Its total leaves the skipped cases out. The skipped count is the suites'
  // own: <testsuites> carries none (Jenkins' xunit schema has no such
  // attribute there), so this reader's run totals see none.
  const skipped = r.suites.reduce((n, s) => n + s.skipped, 0);
  return { tests: r.total + r.skipped, failures: r.failed, errors: r.errors, skipped, cases };
}

async function fromJunit2json() {
  const r = await junit2json(await readFile(file, 'utf8'));
  const cases = [];
  for (const s of r.testsuite ?? []) {
    for (const c of s.testcase ?? []) {
      const problem = (c.failure ?? c.error ?? [])[0];
      const status = c.failure ? 'FAIL' : c.error ? 'ERROR' : c.skipped ? 'SKIP' : 'PASS';
      cases.push({ suite: s.name, classname: c.classname, name: c.name, status, message: problem?.message ?? '',
                   text: problem?.inner ?? '' });
    }
  }
  // The run's skipped total is the suites' own: <testsuites> carries none.
  const skipped = r.skipped ?? (r.testsuite ?? []).reduce((n, s) => n + (s.skipped ?? 0), 0);
  return { tests: r.tests, failures: r.failures, errors: r.errors, skipped, cases };
}

console.log(JSON.stringify({ 'test-results-parser': fromTestResultsParser(), junit2json: await fromJunit2json() }));
