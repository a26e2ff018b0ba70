#!/usr/bin/env node
'use strict';
require('../lib/main.js').main(process.argv.slice(2)).then(
  (code) => { process.exitCode = code; },
  () => {
    // Never print the error object: it may quote a credential.
    process.stderr.write('ravo: internal error\n');
    process.exitCode = 70;
  });
