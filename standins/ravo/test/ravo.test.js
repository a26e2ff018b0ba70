'use strict';
// The stand-in tool against a scripted Hub: what it writes, what it prints,
// and that no token ever reaches its output.
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const RAVO = path.join(__dirname, '..', 'quillora', 'bin', 'ravo.js');
const AGENT = path.join(__dirname, '..', 'agent-node', 'dist', 'cli.js');
const USER_TOKEN = 'rv_USERSECRET123';
const DAEMON_TOKEN = 'rv_DAEMONSECRET456';

function scriptedHub() {
  const seen = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString()) : null;
      seen.push({ url: req.url, auth: req.headers.authorization, type: req.headers['content-type'], body });
      res.setHeader('Content-Type', 'application/json');
      if (req.url === '/api/host-supervisors/register') {
        if (body.name === 'refused') {
          res.statusCode = 403;
          res.end(JSON.stringify({ error: 'forbidden' }));
          return;
        }
        res.end(JSON.stringify({ daemon_node_id: 'dn-1', network_id: 'net-9', token: DAEMON_TOKEN }));
      } else {
        res.end(JSON.stringify({ online_window_ms: 10000 }));
      }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, url: `http://127.0.0.1:${server.address().port}` })));
}

function workspace(hub) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'ravo-standin-'));
  const home = path.join(root, 'home');
  fs.mkdirSync(path.join(home, '.ravo'), { recursive: true });
  fs.writeFileSync(path.join(home, '.ravo', 'config.json'),
    JSON.stringify({ hub, network_id: null, token: USER_TOKEN }));
  return { root, home };
}

function run(args, ws, extraEnv = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [RAVO, ...args], { cwd: ws.root, env: { ...process.env, HOME: ws.home, ...extraEnv } });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('close', (code) => resolve({ code, out }));
  });
}

test('version and usage', () => {
  assert.strictEqual(spawnSync(process.execPath, [RAVO, '--version']).stdout.toString(), '2.3.0-preview.242\n');
  assert.strictEqual(spawnSync(process.execPath, [RAVO, 'daemon', 'init', '../x']).status, 2);
  const agent = spawnSync(process.execPath, [AGENT, '--version']);
  assert.strictEqual(agent.stdout.toString(), '2.5.0-preview.210\n');
  assert.strictEqual(spawnSync(process.execPath, [AGENT, 'run']).status, 2);
});

test('init writes private files, start beats, stop signals only its daemon', async () => {
  const hub = await scriptedHub();
  const ws = workspace(hub.url);
  try {
    const init = await run(['daemon', 'init', 'local-daemon', '--force'], ws);
    assert.strictEqual(init.code, 0, init.out);
    assert.match(init.out, /^node_id: dn-1$/m);
    const dir = path.join(ws.root, '.ravo', 'nodes', 'local-daemon');
    const config = JSON.parse(fs.readFileSync(path.join(dir, 'config.json'), 'utf8'));
    assert.deepStrictEqual(Object.keys(config), ['alias', 'hub', 'name', 'network_id', 'node_id', 'runtime', 'version']);
    assert.strictEqual(config.node_id, 'dn-1');
    assert.strictEqual(fs.statSync(dir).mode & 0o777, 0o700);
    assert.strictEqual(fs.statSync(path.join(dir, 'secrets.env')).mode & 0o777, 0o600);
    assert.strictEqual(fs.readFileSync(path.join(dir, 'secrets.env'), 'utf8'), `RAVO_DAEMON_TOKEN='${DAEMON_TOKEN}'\n`);
    assert.strictEqual(hub.seen[0].auth, `Bearer ${USER_TOKEN}`);
    assert.strictEqual(hub.seen[0].type, 'application/json');
    assert.strictEqual(hub.seen[0].body.config_path, path.join(dir, 'config.json'));

    const agentBin = AGENT;
    const daemon = spawn(process.execPath, [RAVO, 'daemon', 'start', 'local-daemon'], { cwd: ws.root, env: { ...process.env, HOME: ws.home, RAVO_AGENT_NODE_BIN: agentBin } });
    let daemonOut = '';
    daemon.stdout.on('data', (d) => { daemonOut += d; });
    const pidFile = path.join(dir, '.pid');
    for (let i = 0; i < 50 && !fs.existsSync(pidFile); i++) await new Promise((r) => setTimeout(r, 100));
    assert.strictEqual(fs.readFileSync(pidFile, 'utf8'), `${daemon.pid}\n`);
    for (let i = 0; i < 50 && hub.seen.length < 2; i++) await new Promise((r) => setTimeout(r, 100));
    const beat = hub.seen[1];
    assert.strictEqual(beat.auth, `Bearer ${DAEMON_TOKEN}`);
    assert.strictEqual(beat.body.can_create_nodes, true);
    assert.strictEqual(beat.body.pid, daemon.pid);

    const stopped = await run(['node', 'stop', 'local-daemon'], ws);
    assert.strictEqual(stopped.code, 0, stopped.out);
    assert.match(stopped.out, new RegExp(`stopped local-daemon \\(pid ${daemon.pid}\\)`));
    assert.ok(hub.seen.some((s) => s.body && s.body.stopping === true));
    assert.ok(!fs.existsSync(pidFile));
    // A pid file naming a process that is no daemon of this node.
    fs.writeFileSync(pidFile, `${process.pid}\n`);
    const stale = await run(['node', 'stop', 'local-daemon'], ws);
    assert.match(stale.out, /not running \(stale pid file\)/);
    for (const text of [init.out, daemonOut, stopped.out, stale.out]) {
      assert.ok(!text.includes(USER_TOKEN) && !text.includes(DAEMON_TOKEN), text);
    }
  } finally {
    hub.server.close();
    fs.rmSync(ws.root, { recursive: true, force: true });
  }
});

test('init failures name no token', async () => {
  const hub = await scriptedHub();
  const ws = workspace(hub.url);
  try {
    const refused = await run(['daemon', 'init', 'refused', '--force'], ws);
    assert.strictEqual(refused.code, 5);
    assert.match(refused.out, /Hub refused registration: 403 forbidden/);
    fs.writeFileSync(path.join(ws.home, '.ravo', 'config.json'), `${USER_TOKEN} trailing`);
    const broken = await run(['daemon', 'init', 'local-daemon', '--force'], ws);
    assert.strictEqual(broken.code, 3);
    assert.ok(!broken.out.includes(USER_TOKEN), broken.out);
    const knob = await run(['daemon', 'init', 'local-daemon', '--force'], ws, { RAVO_STANDIN_INIT_EXIT: '9' });
    assert.strictEqual(knob.code, 9);
  } finally {
    hub.server.close();
    fs.rmSync(ws.root, { recursive: true, force: true });
  }
});
