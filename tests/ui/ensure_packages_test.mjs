// `npm test` in a fresh clone of ui/: its pretest installs the locked packages first, once per
// package-lock.json, and a failed install is tried again next time. A stand-in npm records
// what it was asked and makes node_modules, so no registry is needed.
// Run as: node ensure_packages_test.mjs <ui/ensure-packages.mjs>
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

const script = process.argv[2];
const clone = mkdtempSync(join(tmpdir(), 'vidlark-fresh-ui-'));
after(() => rmSync(clone, { recursive: true, force: true }));

copyFileSync(script, join(clone, 'ensure-packages.mjs'));
writeFileSync(join(clone, 'package-lock.json'), '{"lockfileVersion": 3, "packages": {}}\n');
const asked = join(clone, 'npm-was-asked.txt');
const fakeNpm = join(clone, 'fake-npm.cjs');
writeFileSync(
  fakeNpm,
  `const fs = require('node:fs');
fs.appendFileSync(${JSON.stringify(asked)}, process.argv.slice(2).join(' ') + '\\n');
if (process.env.FAKE_NPM_FAILS) process.exit(3);
fs.mkdirSync('node_modules', { recursive: true });
`,
);

function pretest(extra = {}) {
  return spawnSync(process.execPath, ['ensure-packages.mjs'], {
    cwd: clone,
    env: { ...process.env, npm_execpath: fakeNpm, ...extra },
    encoding: 'utf8',
  });
}
const installs = () => (existsSync(asked) ? readFileSync(asked, 'utf8').split('\n').filter((line) => line.startsWith('ci ')).length : 0);

test('installs into a fresh clone, then only after package-lock.json changes', () => {
  assert.equal(pretest().status, 0);
  assert.equal(installs(), 1);
  assert.ok(existsSync(join(clone, 'node_modules')));
  assert.equal(pretest().status, 0);
  assert.equal(installs(), 1);
  writeFileSync(join(clone, 'package-lock.json'), '{"lockfileVersion": 3, "packages": {"": {}}}\n');
  assert.equal(pretest().status, 0);
  assert.equal(installs(), 2);
});

test('a failed install stops the tests and is tried again next time', () => {
  rmSync(join(clone, 'node_modules'), { recursive: true, force: true });
  mkdirSync(join(clone, 'node_modules'));
  const failed = pretest({ FAKE_NPM_FAILS: '1' });
  assert.equal(failed.status, 3);
  assert.match(failed.stderr, /npm ci failed/);
  const before = installs();
  assert.equal(pretest().status, 0);
  assert.equal(installs(), before + 1);
});
