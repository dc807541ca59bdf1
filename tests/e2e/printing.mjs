// Printing in the real shell: the window stays alive while the printer
// works, print commands wait their turn, and closing waits for the receipt.
// The printer is the simulator on a pseudo-terminal paced at 9600 baud,
// where a receipt of 20 lines takes seconds.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { salesDocument, Shell, shellBin, startPrinterSim, startServer, until } from './shell.mjs';

const MAGENTA = [255, 0, 255];
const artifacts = process.env.E2E_ARTIFACTS;
let web, base;

before(async () => {
  web = await startServer();
  base = `http://127.0.0.1:${web.port}`;
});

after(() => web?.server.close());

const twenty = Array.from({ length: 20 }, (_, i) => `Towar ${i + 1}`);

// A shell of its own on the printing page, a printer simulator (pty: on a
// pseudo-terminal at 9600 baud, else on TCP) set up in its settings.
async function open({ pty = true } = {}) {
  const shell = new Shell();
  const cdp = await chromium.connectOverCDP(await shell.start({ servicePort: web.port }), { noDefaults: true, timeout: 30000 });
  const page = await until(() => cdp.contexts()[0].pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`${base}/printing.html`);
  const paper = path.join(shell.dataDir, 'paper.txt');
  const sim = await startPrinterSim(paper, pty ? { pty: path.join(shell.dataDir, 'printer'), baud: 9600 } : {});
  await page.evaluate((port) => ui.saveSettings(JSON.stringify({ '/fiscal/protocol': 'Thermal', '/fiscal/port': port })),
    sim.address);
  await until(() => page.evaluate((port) => ui.getConfig('/fiscal/port') === port, sim.address), 'the settings push');
  return {
    shell, page, sim, paper: () => (fs.existsSync(paper) ? fs.readFileSync(paper, 'utf8') : ''),
    async close() {
      await cdp.close().catch(() => {});
      await shell.stop();
      sim.proc.kill('SIGTERM');
      shell.cleanup();
    },
  };
}

// Screenshots of the shell's window as the screen shows it, taken by a
// helper that is ready beforehand, so each costs only the capture.
async function camera(display) {
  const proc = spawn('python3', [new URL('./xshot.py', import.meta.url).pathname, 'Kalvetor UI V'],
    { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  let data = Buffer.alloc(0);
  let waiting = null;
  let ready;
  const started = new Promise((resolve, reject) => { ready = { resolve, reject }; });
  const take = () => {
    if (ready && data.toString('latin1', 0, 6) === 'ready\n') {
      data = data.subarray(6);
      ready.resolve();
      ready = null;
    }
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 64).toString('latin1'));
    if (!waiting || !header) return;
    const size = header[0].length + header[1] * header[2] * 3;
    if (data.length < size) return;
    const shot = { width: +header[1], height: +header[2], rgb: data.subarray(header[0].length, size) };
    data = data.subarray(size);
    const w = waiting;
    waiting = null;
    w.resolve(shot);
  };
  proc.stdout.on('data', (d) => { data = Buffer.concat([data, d]); take(); });
  proc.once('exit', (code) => {
    const failure = new Error(`xshot.py ended with ${code}`);
    ready?.reject(failure);
    waiting?.reject(failure);
  });
  await started;
  return {
    shot: () => new Promise((resolve, reject) => { waiting = { resolve, reject }; proc.stdin.write('\n'); }),
    close: () => proc.kill('SIGTERM'),
  };
}

// Where the colour is: the pixel count and the bounding box's top left.
function find(shot, [r, g, b]) {
  let n = 0, left = Infinity, top = Infinity;
  const d = shot.rgb;
  for (let i = 0; i + 2 < d.length; i += 3) {
    if (Math.abs(d[i] - r) < 24 && Math.abs(d[i + 1] - g) < 24 && Math.abs(d[i + 2] - b) < 24) {
      n++;
      const p = i / 3;
      left = Math.min(left, p % shot.width);
      top = Math.min(top, Math.floor(p / shot.width));
    }
  }
  return { n, left, top };
}

function pixel(shot, x, y) {
  const i = (y * shot.width + x) * 3;
  return [...shot.rgb.subarray(i, i + 3)].join(',');
}

function savePng(shot, name) {
  if (!artifacts) return;
  fs.mkdirSync(artifacts, { recursive: true });
  spawnSync('convert', ['-size', `${shot.width}x${shot.height}`, '-depth', '8', 'rgb:-', path.join(artifacts, name)],
    { input: shot.rgb });
}

const printing = (page) => until(() => page.evaluate(() => window.calls.includes('console Drukowanie paragonu')),
  'the print to begin', 30000);

test('while a 20-line receipt prints, the window repaints and shows the page\'s loader, and the page gets every call in order', async () => {
  const run = await open();
  try {
    const cam = await camera(run.shell.display);
    await run.page.evaluate((x) => { window.calls = []; sell(21, x); }, salesDocument('PA/21', twenty));
    await printing(run.page);
    // Screenshots a moment apart, each kept if nothing was on paper yet
    // when it had been taken.
    const shots = [];
    for (let i = 0; i < 3; i++) {
      const shot = await cam.shot();
      if (run.paper() === '') shots.push(shot);
      await new Promise((r) => setTimeout(r, 150));
    }
    cam.close();
    assert.ok(shots.length >= 2, `${shots.length} screenshot(s) taken while the receipt printed`);
    savePng(shots[0], 'mid-print.png');
    const loader = find(shots[0], MAGENTA);
    assert.ok(loader.n > 20000, 'the page\'s loader is on the screen');
    // The page's ticker, left of its loader, has a new colour in each.
    const ticker = new Set(shots.map((s) => pixel(s, loader.left - 120, loader.top + 100)));
    assert.equal(ticker.size, shots.length, `the window repainted between screenshots: ${[...ticker]}`);

    const [answer] = await until(() => run.page.evaluate(() => window.answers.length && window.answers), 'receiptPrinted', 60000);
    assert.deepEqual([answer.id, answer.ok], [21, true], answer.text);
    const paper = run.paper();
    assert.equal(paper.split('PARAGON FISKALNY').length - 1, 1, paper);
    for (const name of twenty) assert.ok(paper.includes(name), name);

    // The calls the page got are the flow's, one by one: the same console
    // lines, in the same order, as the fiscal tool writes for the same
    // document on a printer of its own, then the one answer.
    const calls = await run.page.evaluate(() => window.calls);
    assert.match(calls.at(-1), /^receiptPrinted 21 true /);
    assert.equal(calls.filter((c) => c.startsWith('receiptPrinted')).length, 1);
    const cli = await fiscalToolConsole(salesDocument('PA/21', twenty));
    const mask = (l) => l.replace(/\r/g, '').replace(/\d{4}\/\d\d\/\d\d\/\d\d\/\d\d\/\d\d/g, 'TIME')
      .replace(/port: \S+/, 'port: PORT');
    assert.deepEqual(calls.slice(0, -1).map(mask), cli.map((l) => mask(`console ${l}`)));
  } finally {
    await run.close();
  }
});

// The console lines kalvetor-fiscal writes while it prints Xml on a fresh
// paced printer.
async function fiscalToolConsole(xml) {
  const dir = fs.mkdtempSync(path.join(path.dirname(artifacts || '/tmp/x'), 'kalvetor-cli-'));
  const sim = await startPrinterSim(path.join(dir, 'paper.txt'), { pty: path.join(dir, 'printer'), baud: 9600 });
  try {
    fs.writeFileSync(path.join(dir, 'doc.xml'), xml);
    const r = spawnSync(path.join(path.dirname(shellBin), 'kalvetor-fiscal'),
      ['-v', '--protocol', 'thermal', '--port', sim.address, '--id', '21', 'print', path.join(dir, 'doc.xml')],
      { env: { ...process.env, QT_LOGGING_RULES: '*.debug=false' }, encoding: 'utf8', timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
    return r.stderr.split('\n').filter((l) => l !== '');
  } finally {
    sim.proc.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('print commands sent at once become whole receipts one after the other; a document id already printing is not printed twice', async () => {
  const run = await open({ pty: false });
  try {
    const mark = run.shell.lines.length;
    const first = ['Jablka', 'Gruszki', 'Sliwki'];
    const second = ['Chleb', 'Bulki', 'Rogal'];
    await run.page.evaluate(([a, b]) => { window.calls = []; sell(41, a); sell(42, b); sell(41, a); },
      [salesDocument('PA/41', first), salesDocument('PA/42', second)]);
    await run.shell.waitForLine(/printer: receipt 41 already waiting or printing/, 15000, mark);
    const answers = await until(() => run.page.evaluate(() => window.answers.length === 2 && window.answers), 'two answers', 60000);
    assert.deepEqual(answers.map((a) => [a.id, a.ok]), [[41, true], [42, true]]);
    const paper = run.paper();
    assert.equal(paper.split('PARAGON FISKALNY').length - 1, 2, paper);
    // Every line of one receipt before any of the next.
    const at = (names) => names.map((n) => paper.indexOf(n));
    const [a, b] = [at(first), at(second)];
    assert.ok([...a, ...b].every((i) => i >= 0), paper);
    assert.ok(Math.max(...a) < Math.min(...b), paper);
    assert.ok((await run.page.evaluate(() => window.calls)).some((c) => /Dokument 41 jest już drukowany/.test(c)));
  } finally {
    await run.close();
  }
});

test('closing during a print waits for the receipt to end, and closing again does not end it sooner', async () => {
  const run = await open();
  try {
    const mark = run.shell.lines.length;
    await run.page.evaluate((x) => { window.calls = []; sell(31, x); }, salesDocument('PA/31', twenty));
    await printing(run.page);
    run.shell.proc.kill('SIGTERM');
    await run.shell.waitForLine(/close: waiting for the printer/, 15000, mark);
    run.shell.proc.kill('SIGTERM');
    await run.shell.waitForLine(/close: still waiting for the printer/, 15000, mark);
    assert.equal(run.shell.proc.exitCode, null, 'the shell still runs');
    assert.equal(run.paper(), '', 'the receipt was still printing');
    const result = await Promise.race([run.shell.exited, new Promise((r) => setTimeout(() => r('timeout'), 60000))]);
    assert.deepEqual(result, { code: 0, signal: null });
    assert.ok(run.shell.lines.slice(mark).some((l) => /close: the printer is done/.test(l)));
    const paper = run.paper();
    assert.equal(paper.split('PARAGON FISKALNY').length - 1, 1, paper);
    assert.ok(paper.includes('Towar 20'), paper);
  } finally {
    await run.close();
  }
});
