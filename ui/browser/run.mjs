#!/usr/bin/env node
// Runs the browser suite: `npm run test:browser [-- --dist DIR] [--shots DIR] [vitest args]`.
// Without --dist it builds the pages into ui/dist first.
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

const ui = resolve(import.meta.dirname, '..');
const args = process.argv.slice(2);
const env = { ...process.env };
const rest = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--dist') env.VIDLARK_UI_DIST = resolve(args[++i]);
  else if (args[i] === '--shots') env.VIDLARK_SHOTS = resolve(args[++i]);
  else rest.push(args[i]);
}

function run(command, commandArgs) {
  const result = spawnSync(command, commandArgs, { cwd: ui, env, stdio: 'inherit' });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const bin = (name) => resolve(ui, 'node_modules', '.bin', name);
if (!env.VIDLARK_UI_DIST) {
  run(bin('vite'), ['build', '--logLevel', 'warn']);
  env.VIDLARK_UI_DIST = resolve(ui, 'dist');
}
run(bin('vitest'), ['run', '--config', 'vitest.browser.config.ts', ...rest]);
