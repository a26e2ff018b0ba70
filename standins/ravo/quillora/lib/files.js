'use strict';
// The node's files: private directories, and files written whole through a
// temporary name so that a reader never sees half a file.
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

function makePrivateDir(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  fs.chmodSync(dir, 0o700); // the umask may have taken bits away
}

function writePrivateFile(file, text) {
  const tmp = path.join(path.dirname(file), `.${path.basename(file)}.${crypto.randomBytes(6).toString('hex')}.tmp`);
  fs.writeFileSync(tmp, text, { flag: 'wx', mode: 0o600 });
  fs.renameSync(tmp, file);
}

function readTextOrNull(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

// JSON.parse's messages quote the input, so a file that may hold a secret
// is reported with a fixed text only.
function parseJsonOrNull(text) {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

module.exports = { makePrivateDir, writePrivateFile, readTextOrNull, parseJsonOrNull };
