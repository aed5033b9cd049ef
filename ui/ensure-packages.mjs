#!/usr/bin/env node
// Runs before `npm test` in ui/ (npm's pretest): a fresh clone has no packages, so this
// installs the locked ones (npm ci) into ui/node_modules, and again whenever package-lock.json
// has changed since. The CMake build never runs it: it installs into its own copy of ui/ in
// the build folder, so the sources get no node_modules from a build.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const ui = import.meta.dirname;
const stamp = join(ui, 'node_modules', '.vidlark-installed-lock');

// The page build's own rule for a new enough Node.js (cmake/Pages.cmake), where the
// repository has it; without cmake the tools report for themselves.
function refuseOldNode() {
  const rules = join(ui, '..', 'cmake', 'Pages.cmake');
  if (!existsSync(rules)) return;
  const verdict = spawnSync('cmake', [`-DNODE_VERSION=${process.version}`, '-P', rules], { encoding: 'utf8' });
  if (verdict.error || !verdict.stderr.includes('too-old')) return;
  console.error(
    `The pages need a newer Node.js than ${process.version} (see cmake/NodeToolchain.txt). ` +
      'scripts/setup fetches one into ~/.cache/vidlark/node-<version>/bin; put that folder first on PATH.',
  );
  process.exit(1);
}

function lockHash() {
  return createHash('sha256').update(readFileSync(join(ui, 'package-lock.json'))).digest('hex');
}

// The npm that runs this script, so that a pinned Node.js installs with its own npm.
function npm(args) {
  const viaNpm = process.env.npm_execpath;
  const [command, prefix] = viaNpm ? [process.execPath, [viaNpm]] : ['npm', []];
  return spawnSync(command, [...prefix, ...args], { cwd: ui, stdio: 'inherit' });
}

refuseOldNode();
const wanted = lockHash();
if (existsSync(stamp) && readFileSync(stamp, 'utf8').trim() === wanted) process.exit(0);
console.log('Installing the locked packages into ui/node_modules (npm ci)...');
const installed = npm(['ci', '--no-audit', '--no-fund', '--loglevel=error']);
if (installed.error || installed.status !== 0) {
  console.error(installed.error ? `npm could not start: ${installed.error.message}` : 'npm ci failed');
  process.exit(installed.status || 1);
}
writeFileSync(stamp, `${wanted}\n`);
