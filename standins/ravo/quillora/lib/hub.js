'use strict';
// JSON POSTs to the Hub with a bearer token. Errors carry a status and the
// Hub's "error" string or a transport code, never the token.
const http = require('node:http');
const https = require('node:https');

function postJson(base, route, token, body, timeoutMs) {
  return new Promise((resolve) => {
    let url;
    try {
      url = new URL(base.replace(/\/+$/, '') + route);
    } catch {
      resolve({ transport: 'EINVALIDURL' });
      return;
    }
    const lib = url.protocol === 'https:' ? https : http;
    const payload = Buffer.from(JSON.stringify(body));
    const req = lib.request(url, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'Content-Length': payload.length,
        Authorization: `Bearer ${token}`,
      },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        let json = null;
        try {
          json = JSON.parse(Buffer.concat(chunks).toString('utf8'));
        } catch {
          json = null;
        }
        resolve({ status: res.statusCode, json });
      });
      res.on('error', () => resolve({ transport: 'ERESPONSE' }));
    });
    req.setTimeout(timeoutMs, () => req.destroy(Object.assign(new Error('timeout'), { code: 'ETIMEDOUT' })));
    req.on('error', (e) => resolve({ transport: typeof e.code === 'string' ? e.code : 'EREQUEST' }));
    req.end(payload);
  });
}

function hubErrorText(reply) {
  const error = reply.json && typeof reply.json.error === 'string' ? reply.json.error : '';
  return `${reply.status} ${error}`.trim();
}

module.exports = { postJson, hubErrorText };
