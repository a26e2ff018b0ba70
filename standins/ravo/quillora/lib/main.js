'use strict';
// The command-line tool as the daemon installer uses it: --version, daemon
// init, daemon start (foreground; the installer puts it in the background)
// and node stop. Tokens never reach any output.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { makePrivateDir, writePrivateFile, readTextOrNull, parseJsonOrNull } = require('./files.js');
const { postJson, hubErrorText } = require('./hub.js');

const VERSION = '2.3.0-preview.242';
const USAGE = 'usage: ravo --version | ravo daemon init <name> [--force] | ravo daemon start <name> | ravo node stop <name>\n';

const out = (line) => process.stdout.write(line + '\n');
const err = (line) => process.stderr.write(line + '\n');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const env = (name) => process.env[name];

function intKnob(name) {
  const v = env(name);
  if (v === undefined || !/^[0-9]+$/.test(v)) return null;
  return Number(v);
}

function nodeDir(name) {
  return path.join(process.cwd(), '.ravo', 'nodes', name);
}

function validName(name) {
  return typeof name === 'string' && /^[A-Za-z0-9._-]{1,64}$/.test(name) && name !== '.' && name !== '..';
}

function readSecretsEnv(file) {
  const text = readTextOrNull(file);
  if (text === null) return null;
  const m = /^RAVO_DAEMON_TOKEN='([^'\n]*)'$/m.exec(text);
  return m ? m[1] : null;
}

function readPid(file) {
  const text = readTextOrNull(file);
  if (text === null) return null;
  const t = text.trim();
  if (!/^\+?[0-9]+$/.test(t)) return null;
  const pid = Number(t);
  return pid >= 2 && pid <= 2147483647 ? pid : null;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

async function init(name, force) {
  const sleepS = intKnob('RAVO_STANDIN_INIT_SLEEP_S');
  if (sleepS !== null) await sleep(sleepS * 1000);
  const initExit = intKnob('RAVO_STANDIN_INIT_EXIT');
  if (initExit !== null) {
    err(`ravo: init failed (exit ${initExit} requested)`);
    return initExit;
  }
  const home = env('HOME') || os.homedir();
  const credsFile = path.join(home, '.ravo', 'config.json');
  const creds = parseJsonOrNull(readTextOrNull(credsFile));
  const usable = creds && typeof creds === 'object' && !Array.isArray(creds) &&
    typeof creds.hub === 'string' && /^https?:\/\//.test(creds.hub) &&
    typeof creds.token === 'string' && creds.token.length > 0 &&
    (creds.network_id === null || creds.network_id === undefined || typeof creds.network_id === 'string');
  if (!usable) {
    err('ravo: no usable Hub credentials in $HOME/.ravo/config.json');
    return 3;
  }
  const dir = nodeDir(name);
  const configFile = path.join(dir, 'config.json');
  if (!force && fs.existsSync(configFile)) {
    err(`ravo: node ${name} exists; use --force to replace it`);
    return 4;
  }
  const hub = creds.hub.replace(/\/+$/, '');
  const networkId = typeof creds.network_id === 'string' ? creds.network_id : null;
  const reply = await postJson(hub, '/api/host-supervisors/register', creds.token, {
    name,
    network_id: networkId,
    hostname: os.hostname(),
    config_path: configFile,
    version: VERSION,
  }, 10000);
  if (reply.transport) {
    err(`ravo: cannot reach Hub ${hub}: ${reply.transport}`);
    return 6;
  }
  const body = reply.json;
  if (reply.status < 200 || reply.status > 299 || !body || typeof body.daemon_node_id !== 'string' ||
      typeof body.token !== 'string') {
    err(`ravo: Hub refused registration: ${hubErrorText(reply)}`);
    return 5;
  }
  makePrivateDir(path.join(process.cwd(), '.ravo'));
  makePrivateDir(path.join(process.cwd(), '.ravo', 'nodes'));
  makePrivateDir(dir);
  const nodeId = env('RAVO_STANDIN_CONFIG_NODE_ID') || body.daemon_node_id;
  const config = {
    alias: name,
    hub,
    name,
    network_id: typeof body.network_id === 'string' ? body.network_id : networkId,
    node_id: nodeId,
    runtime: 'agent-node',
    version: VERSION,
  };
  writePrivateFile(configFile, JSON.stringify(config, null, 2));
  writePrivateFile(path.join(dir, 'secrets.env'), `RAVO_DAEMON_TOKEN='${body.token}'\n`);
  if (env('RAVO_STANDIN_NO_NODE_ID_LINE') !== '1') out(`node_id: ${body.daemon_node_id}`);
  out(`registered ${name} with ${hub}`);
  return 0;
}

async function start(name) {
  const dir = nodeDir(name);
  const config = parseJsonOrNull(readTextOrNull(path.join(dir, 'config.json')));
  const token = readSecretsEnv(path.join(dir, 'secrets.env'));
  if (!config || typeof config.hub !== 'string' || typeof config.node_id !== 'string' || !token) {
    err(`ravo: node ${name} is not initialised`);
    return 3;
  }
  const pidFile = path.join(dir, '.pid');
  const old = readPid(pidFile);
  if (old !== null && old !== process.pid && alive(old)) {
    err(`ravo: node ${name} already runs (pid ${old})`);
    return 7;
  }
  if (env('RAVO_STANDIN_NO_PIDFILE') !== '1') writePrivateFile(pidFile, `${process.pid}\n`);
  if (Array.isArray(config.daemonExtraPath)) {
    const extra = config.daemonExtraPath.filter((p) => typeof p === 'string');
    process.env.PATH = [...extra, process.env.PATH || ''].join(':');
  }
  let canCreate = false;
  let blocked = 'agent-node runtime not found';
  try {
    canCreate = fs.statSync(env('RAVO_AGENT_NODE_BIN') || '').isFile();
    blocked = canCreate ? '' : blocked;
  } catch {
    canCreate = false;
  }
  if (env('RAVO_STANDIN_CANNOT_CREATE')) {
    canCreate = false;
    blocked = env('RAVO_STANDIN_CANNOT_CREATE');
  }
  const beat = (stopping) => {
    const body = { daemon_node_id: config.node_id, version: VERSION, pid: process.pid,
      create_nodes_blocked_reason: canCreate ? null : blocked };
    if (env('RAVO_STANDIN_OMIT_CAPABILITY') !== '1') body.can_create_nodes = canCreate;
    if (stopping) body.stopping = true;
    return postJson(config.hub, '/api/host-supervisors/heartbeat', token, body, stopping ? 1000 : 5000);
  };
  const removePid = () => {
    if (readPid(pidFile) === process.pid) {
      try { fs.unlinkSync(pidFile); } catch { /* already gone */ }
    }
  };
  let finishing = false;
  const finish = async (code) => {
    if (finishing) return;
    finishing = true;
    await beat(true);
    removePid();
    process.exit(code);
  };
  process.on('SIGTERM', () => finish(0));
  process.on('SIGINT', () => finish(0));
  const maxLifetimeS = intKnob('RAVO_STANDIN_MAX_LIFETIME_S') ?? 900;
  const startedAt = Date.now();
  let lastGood = Date.now();
  let lastFailure = '';
  out(`daemon ${name} started (pid ${process.pid})`);
  for (;;) {
    const reply = await beat(false);
    let failure = '';
    if (reply.transport) failure = `heartbeat transport error: ${reply.transport}`;
    else if (reply.status < 200 || reply.status > 299) failure = `heartbeat refused: ${hubErrorText(reply)}`;
    if (failure === '') {
      lastGood = Date.now();
    } else if (failure !== lastFailure) {
      out(failure);
    }
    lastFailure = failure;
    if (Date.now() - lastGood > 30000 || Date.now() - startedAt > maxLifetimeS * 1000) {
      out('daemon stopping itself');
      await finish(1);
      return 1;
    }
    await sleep(2000);
  }
}

function procHolds(pid, name) {
  try {
    const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    const cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
    return cmd.includes('daemon') && cmd.includes('start') && cmd.includes(name) &&
      cwd === fs.realpathSync(process.cwd());
  } catch {
    return false;
  }
}

async function stop(name) {
  const stopExit = intKnob('RAVO_STANDIN_STOP_EXIT');
  if (stopExit !== null) {
    err(`ravo: stop failed (exit ${stopExit} requested)`);
    return stopExit;
  }
  const dir = nodeDir(name);
  if (!fs.existsSync(path.join(dir, 'config.json'))) {
    err(`ravo: unknown node ${name}`);
    return 3;
  }
  const pid = readPid(path.join(dir, '.pid'));
  if (pid === null) {
    out('not running');
    return 0;
  }
  // Signal only the daemon of this node: a reused pid stays untouched.
  if (!alive(pid) || !procHolds(pid, name)) {
    out('not running (stale pid file)');
    return 0;
  }
  process.kill(pid, 'SIGTERM');
  for (let waited = 0; waited < 4000 && alive(pid); waited += 100) await sleep(100);
  if (alive(pid)) {
    process.kill(pid, 'SIGKILL');
    for (let waited = 0; waited < 1000 && alive(pid); waited += 100) await sleep(100);
  }
  out(`stopped ${name} (pid ${pid})`);
  return 0;
}

async function main(args) {
  if (args.length === 1 && args[0] === '--version') {
    const code = intKnob('RAVO_STANDIN_VERSION_EXIT');
    if (code !== null) {
      err(`ravo: --version failed (exit ${code} requested)`);
      return code;
    }
    out(VERSION);
    return 0;
  }
  const [group, verb, name, ...rest] = args;
  if (validName(name)) {
    if (group === 'daemon' && verb === 'init' && rest.every((a) => a === '--force') && rest.length <= 1) {
      return init(name, rest.length === 1);
    }
    if (group === 'daemon' && verb === 'start' && rest.length === 0) return start(name);
    if (group === 'node' && verb === 'stop' && rest.length === 0) return stop(name);
  }
  process.stderr.write(USAGE);
  return 2;
}

module.exports = { main, VERSION };
