#!/usr/bin/env node
'use strict';
// The agent-node runtime as the daemon sees it: present, versioned, and
// nothing more. The local agent node itself is a program of its own.
const VERSION = '2.5.0-preview.210';
const args = process.argv.slice(2);
if (args.length === 1 && args[0] === '--version') {
  process.stdout.write(VERSION + '\n');
  process.exit(0);
}
process.stderr.write('usage: agent-node --version\n');
process.exit(2);
