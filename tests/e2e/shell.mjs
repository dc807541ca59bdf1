// Starts the real shell on a private X display with the DevTools protocol on
// loopback, serves the test pages on 127.0.0.1, and collects the shell's
// trace lines so tests can wait for what the shell did.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../..');
export const shellBin = process.env.KALVETOR_UI_BIN || path.join(sourceDir, 'build/bin/Kalvetor_UI');

// "1.207_DESKTOP" for project version 0.1.0.207.
export function expectedVersion() {
  const cmake = fs.readFileSync(path.join(sourceDir, 'CMakeLists.txt'), 'utf8');
  const m = /project\(\s*KalvetorUI\s+VERSION\s+(\d+)\.(\d+)\.(\d+)\.(\d+)/.exec(cmake);
  if (!m) throw new Error('project version not found in CMakeLists.txt');
  return `${m[2]}.${m[4]}_DESKTOP`;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Static pages on host (another loopback address serves as another site),
// with a record of every request and of the bodies posted to /beacon/...,
// for navigation and for what pages report. A page asked with "?csp" comes
// with a strict Content-Security-Policy.
export async function startServer({ host = '127.0.0.1' } = {}) {
  const pages = path.join(here, 'pages');
  const requests = [];
  const beacons = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(url.pathname);
    if (url.pathname.startsWith('/beacon/')) {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => { beacons.push({ path: url.pathname, body }); res.writeHead(204); res.end(); });
      return;
    }
    const name = url.pathname === '/login' ? 'login.html' : path.basename(url.pathname);
    const file = path.join(pages, name);
    if (!name || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    const headers = { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' };
    if (url.searchParams.has('csp')) headers['content-security-policy'] = "default-src 'self'; script-src 'self' 'unsafe-inline'";
    res.writeHead(200, headers);
    res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, host, r));
  return { server, requests, beacons, port: server.address().port, base: `http://${host}:${server.address().port}` };
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) { clearTimeout(timer); resolve(':' + text.trim()); }
    });
    xvfb.once('exit', (code) => { clearTimeout(timer); reject(new Error('Xvfb exited with ' + code)); });
  });
  return { xvfb, display };
}

export class Shell {
  constructor() { this.lines = []; this.waiters = []; }

  // bin: the program to run (a copy in a folder of its own, for instance);
  // env: variables added to the program's environment; settings: the content
  // of settings.json the shell finds at its start; dataDir: the data folder
  // of an earlier run, to start again on it (a new one by default); debug:
  // false starts it without the DevTools protocol (resolves once the first
  // page is asked).
  async start({ servicePort, args = [], bin = shellBin, env: extraEnv = {}, settings, dataDir, debug = true }) {
    this.dataDir = dataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-e2e-'));
    if (settings) fs.writeFileSync(path.join(this.dataDir, 'settings.json'), JSON.stringify(settings));
    this.debugPort = await freePort();
    // XDG folders inside the run's own folder: the autostart entry lands there.
    const env = {
      ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1', XDG_RUNTIME_DIR: this.dataDir,
      XDG_CONFIG_HOME: path.join(this.dataDir, 'config'), ...extraEnv,
    };
    if (!process.env.DISPLAY) {
      const x = await startXvfb();
      this.xvfb = x.xvfb;
      env.DISPLAY = x.display;
      env.QT_QPA_PLATFORM = 'xcb';
    }
    this.display = env.DISPLAY;
    this.loginUrl = `http://127.0.0.1:${servicePort}/login`;
    this.proc = spawn(bin, [
      '--data-dir', this.dataDir, '--domain', '127.0.0.1', '--service-url', this.loginUrl,
      ...(debug ? [`--remote-debugging-port=${this.debugPort}`] : []), '--trace', '--auto-answer', 'yes', ...args,
    ], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let pending = '';
    this.proc.stderr.on('data', (d) => {
      pending += d;
      const parts = pending.split('\n');
      pending = parts.pop();
      for (const line of parts) this.addLine(line);
    });
    this.exited = new Promise((r) => this.proc.once('exit', (code, signal) => r({ code, signal })));
    if (!debug) return this.waitForLine(/\] start: /, 30000);
    await this.waitForLine(/DevTools listening on/, 30000);
    return `http://127.0.0.1:${this.debugPort}`;
  }

  addLine(line) {
    this.lines.push(line);
    if (process.env.E2E_VERBOSE) console.error(line);
    this.waiters = this.waiters.filter((w) => (w.re.test(line) ? (w.resolve(line), false) : true));
  }

  // Resolves with the first trace line since `from` (a line count) matching re.
  waitForLine(re, timeout = 15000, from = 0) {
    const seen = this.lines.slice(from).find((l) => re.test(l));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { re, resolve: (l) => { clearTimeout(timer); resolve(l); } };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        reject(new Error(`no shell line matching ${re} within ${timeout} ms`));
      }, timeout);
      this.waiters.push(w);
    });
  }

  // Real key presses into the main window (X key names: F5, Escape...).
  keys(...names) {
    return this.xkeys('Kalvetor UI V', ...names);
  }

  // A real click at x, y in the window whose name starts with windowName (a
  // negative x counts from its right edge).
  click(windowName, x, y) {
    return this.xkeys(windowName, '--click', String(x), String(y));
  }

  xkeys(windowName, ...args) {
    return new Promise((resolve, reject) => {
      const p = spawn('python3', [path.join(here, 'xkeys.py'), windowName, ...args],
        { env: { ...process.env, DISPLAY: this.display }, stdio: ['ignore', 'ignore', 'pipe'] });
      let err = '';
      p.stderr.on('data', (d) => { err += d; });
      p.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xkeys: ${err.trim()}`))));
    });
  }

  settings() {
    return JSON.parse(fs.readFileSync(path.join(this.dataDir, 'settings.json'), 'utf8'));
  }

  // SIGTERM closes the window normally; anything left after 15 s is killed.
  async stop() {
    if (this.proc && this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill('SIGTERM');
      const timer = setTimeout(() => this.proc.kill('SIGKILL'), 15000);
      this.result = await this.exited;
      clearTimeout(timer);
    }
    if (this.xvfb) { this.xvfb.kill('SIGTERM'); this.xvfb = null; }
    return this.result;
  }

  cleanup() { if (this.dataDir) fs.rmSync(this.dataDir, { recursive: true, force: true }); }
}

export async function until(fn, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A sales document of the service: a receipt (document type 2) numbered
// number, with one row of 2 × 1.25 at tax letter A for each name.
export function salesDocument(number, names) {
  const rows = names.map((n) => `<row><field name="nazwa">${n}</field><field name="sztuk">2</field>`
    + '<field name="s_cena_brutto">1.25</field><field name="stawka_symbol">A</field></row>').join('');
  return `<dokument><table name="dk_faktury"><row><field name="id_dt">2</field><field name="nrdok">${number}</field>`
    + `</row></table><table name="dk_faktury_pr">${rows}</table></dokument>`;
}

// The project's printer simulator on a free loopback port, or with pty on a
// pseudo-terminal behind that link (answers paced at baud when given), of
// protocol (thermal by default); resolves with its address once it reports
// "ready". With control, it also has a control channel: control(line)
// answers its reply. With onCommand, every line of its --verbose log goes
// there as it comes.
export async function startPrinterSim(paperFile, { pty, baud, protocol, control, onCommand } = {}) {
  const bin = path.join(path.dirname(shellBin), 'kalvetor-printer-sim');
  if (!fs.existsSync(bin)) throw new Error(`${bin} is missing: build the kalvetor-printer-sim target`);
  const args = [...(pty ? ['--pty', pty] : ['--tcp', '0']), ...(baud ? ['--baud', String(baud)] : []), '--paper', paperFile,
    ...(protocol ? ['--protocol', protocol] : []), ...(control ? ['--control', '0'] : []),
    ...(onCommand ? ['--verbose'] : [])];
  const proc = spawn(bin, args, { stdio: ['ignore', 'pipe', onCommand ? 'pipe' : 'inherit'] });
  if (onCommand) {
    let pending = '';
    proc.stderr.on('data', (d) => {
      pending += d;
      const lines = pending.split('\n');
      pending = lines.pop();
      lines.forEach(onCommand);
    });
  }
  let text = '';
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the printer simulator did not start')), 10000);
    proc.stdout.on('data', (d) => {
      text += d;
      const at = pty ? (/^pty (\S+)/m.test(text) && pty) : /^tcp (\S+)$/m.exec(text)?.[1];
      if (at && /^ready$/m.test(text)) { clearTimeout(timer); resolve(at); }
    });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error('the printer simulator exited with ' + code)); });
  });
  const controlAt = /^control \S+:(\d+)$/m.exec(text)?.[1];
  return { proc, address, control: controlAt && ((line) => controlLine(+controlAt, line)) };
}

function controlLine(port, line) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(line + '\n'));
    let reply = '';
    socket.on('data', (d) => {
      reply += d;
      if (reply.includes('\n')) { socket.end(); resolve(reply.trim()); }
    });
    socket.once('error', reject);
  });
}

// A popup that opener opens on url in context, once its page has loaded.
export async function openPopup(context, opener, url) {
  const [popup] = await Promise.all([
    context.waitForEvent('page', { timeout: 15000 }),
    opener.evaluate((u) => { window.open(u, '_blank', 'width=900,height=700'); }, url),
  ]);
  await popup.waitForLoadState('load');
  return popup;
}

// A frame of url added to target's document, once it has loaded.
export function addFrame(target, url) {
  return target.evaluate((u) => new Promise((resolve) => {
    const f = document.createElement('iframe');
    f.onload = resolve;
    f.src = u;
    document.body.appendChild(f);
  }), url);
}

// What execCommand('paste') puts into a new field of target's document.
export function paste(target) {
  return target.evaluate(() => {
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.focus();
    const ok = document.execCommand('paste');
    const text = field.value;
    field.remove();
    return { ok, text };
  });
}
