// Serial ports that come and go, in the real shell. The device folder the
// shell lists is a folder of the test's own (KALVETOR_DEV_ROOT), with a
// serial/by-id like udev's; the printer is the simulator on a pseudo-
// terminal behind a stable name there, at 9600 baud, made to vanish and
// come back under that name during a receipt.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { salesDocument, Shell, shellBin, startServer, until } from './shell.mjs';

let web, base;

before(async () => {
  web = await startServer();
  base = `http://127.0.0.1:${web.port}`;
});

after(() => web?.server.close());

const lines = (n) => Array.from({ length: n }, (_, i) => `Towar ${i + 1}`);

// The simulator behind a by-id name in byId, with a control channel; its
// standard output lines are kept (a vanished terminal is announced "gone").
async function startSim(byId, paper) {
  const bin = path.join(path.dirname(shellBin), 'kalvetor-printer-sim');
  const proc = spawn(bin, ['--by-id', byId, '--baud', '9600', '--control', '0', '--paper', paper],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const out = [];
  let pending = '';
  proc.stdout.on('data', (d) => {
    pending += d;
    const parts = pending.split('\n');
    pending = parts.pop();
    out.push(...parts);
  });
  await until(() => out.includes('ready'), 'the simulator', 10000);
  const link = /^pty \S+ (\S+)$/.exec(out.find((l) => l.startsWith('pty ')))[1];
  const port = +/^control \S+:(\d+)$/.exec(out.find((l) => l.startsWith('control ')))[1];
  const control = (line) => new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1');
    let reply = '';
    s.on('data', (d) => { reply += d; if (reply.includes('\n')) { s.end(); resolve(reply.trim()); } });
    s.on('error', reject);
    s.write(line + '\n');
  });
  const commands = async () => +/commands=(\d+)/.exec(await control('status'))[1];
  return { proc, out, link, control, commands };
}

// A shell whose port list comes from a device folder of the test's own,
// on the printing page.
async function open() {
  const shell = new Shell();
  const dev = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-ports-'));
  fs.mkdirSync(path.join(dev, 'serial', 'by-id'), { recursive: true });
  fs.writeFileSync(path.join(dev, 'ttyS0'), '');
  const env = { KALVETOR_DEV_ROOT: dev, KALVETOR_SYS_TTY_ROOT: path.join(dev, 'sys') };
  const cdp = await chromium.connectOverCDP(await shell.start({ servicePort: web.port, env }),
    { noDefaults: true, timeout: 30000 });
  const page = await until(() => cdp.contexts()[0].pages().find((p) => p.url().endsWith('/login')), 'the login page');
  // The login page's decoration first: its scripts would otherwise land in
  // the next page's document before it has a head.
  await shell.waitForLine(/\] decoration: .*\/login$/, 30000);
  await page.goto(`${base}/ports.html`);
  // The settings dialog is filled by the shell's script, added after the load.
  await until(() => page.evaluate(() => !!window.kalvetorUiDecoration), 'the shell\'s decoration');
  const paperFile = path.join(shell.dataDir, 'paper.txt');
  const sims = [];
  return {
    shell, page, dev, byId: path.join(dev, 'serial', 'by-id'),
    paper: () => (fs.existsSync(paperFile) ? fs.readFileSync(paperFile, 'utf8') : ''),
    async sim() { const s = await startSim(path.join(dev, 'serial', 'by-id'), paperFile); sims.push(s); return s; },
    async usePort(port) {
      await page.evaluate((p) => ui.saveSettings(JSON.stringify({ '/fiscal/protocol': 'Thermal', '/fiscal/port': p })), port);
      await until(() => page.evaluate((p) => ui.getConfig('/fiscal/port') === p, port), 'the settings push');
    },
    async print(id, names) {
      const before = await page.evaluate(() => window.answers.length);
      await page.evaluate(([i, x]) => sell(i, x), [id, salesDocument(`PA/${id}`, names)]);
      return until(() => page.evaluate((n) => window.answers.length > n && window.answers[n], before),
        `the answer to ${id}`, 90000);
    },
    async close() {
      await cdp.close().catch(() => {});
      await shell.stop();
      for (const s of sims) s.proc.kill('SIGTERM');
      shell.cleanup();
      fs.rmSync(dev, { recursive: true, force: true });
    },
  };
}

const count = (paper, text) => paper.split(text).length - 1;
// Receipts on paper, cancelled ones apart.
const receipts = (paper) => count(paper, 'PARAGON FISKALNY') - count(paper, '*** ANULOWANY ***');
const numbers = (paper) => [...paper.matchAll(/Kasa .*nr (\S+)/g)].map((m) => m[1]);

test('ui.getComPorts() names the by-id ports, also of a printer plugged in after the page loaded; the dialog offers a saved plain name\'s stable name', async () => {
  const run = await open();
  try {
    const ports = () => run.page.evaluate(() => JSON.parse(ui.getComPorts()));
    assert.deepEqual(await ports(), [path.join(run.dev, 'ttyS0')]);
    const sim = await run.sim();
    assert.equal(path.dirname(sim.link), run.byId);
    // No reload: the next call sees it, first, under its stable name.
    assert.deepEqual(await ports(), [sim.link, path.join(run.dev, 'ttyS0')]);

    // What a call costs: the page asks the shell each time.
    const perCall = await run.page.evaluate(() => {
      const t = performance.now();
      for (let i = 0; i < 200; i++) ui.getComPorts();
      return (performance.now() - t) / 200;
    });
    console.log(`ui.getComPorts(): ${perCall.toFixed(2)} ms a call (200 calls, 2 ports)`);

    // The printer saved under a plain name that leads to the same device
    // (as /dev/ttyUSB0 to an adapter): it is listed once, by its stable
    // name; the saved name still prints.
    const plain = path.join(run.dev, 'ttyUSB3');
    fs.symlinkSync(fs.readlinkSync(sim.link), plain);
    assert.deepEqual(await ports(), [sim.link, path.join(run.dev, 'ttyS0')]);
    await run.usePort(plain);
    const answer = await run.print(51, ['Chleb', 'Mleko']);
    assert.deepEqual([answer.id, answer.ok], [51, true], answer.text);
    assert.equal(receipts(run.paper()), 1, run.paper());

    // The dialog shows the saved name and offers the stable one; choosing
    // it changes nothing until the shop saves.
    await run.page.evaluate(() => ui.settings());
    await run.page.waitForSelector('#printMake #uiSettings');
    assert.equal(await run.page.inputValue('#uiSettingsPort'), plain,
      await run.page.evaluate(() => ui.getConfig('/fiscal/port') + ' | ' + document.getElementById('printMake').innerHTML));
    const labels = await run.page.$$eval('#uiSettingsPort option', (o) => o.map((e) => e.textContent));
    assert.ok(labels.some((l) => /^Kalvetor Printer Sim THERMAL 0001 \(\d+\)$/.test(l)), labels.join(' | '));
    assert.equal(await run.page.isVisible('#uiSettingsStableRow'), true);
    assert.match(await run.page.textContent('#uiSettingsStableText'), /Kalvetor Printer Sim THERMAL 0001/);
    await run.page.click('#uiSettingsStableRow button');
    assert.equal(await run.page.inputValue('#uiSettingsPort'), sim.link);
    assert.equal(run.shell.settings().fiscal.port, plain);
    await run.page.click('#uiSettings button[type=submit]');
    await until(() => run.shell.settings().fiscal?.port === sim.link, 'the stable name saved');
  } finally {
    await run.close();
  }
});

// A printer behind its stable name that prints receipt id of names, then
// is set to vanish for goneMs halfway through the next receipt like it (the
// first tells how many commands one takes).
async function goneHalfwayThroughTheNextReceipt(run, id, names, goneMs) {
  const sim = await run.sim();
  await run.usePort(sim.link);
  const start = await sim.commands();
  assert.equal((await run.print(id, names)).ok, true);
  const perReceipt = (await sim.commands()) - start;
  assert.equal(await sim.control(`fault gone ${Math.floor(perReceipt / 2)} ${goneMs}`), 'ok');
  return sim;
}

test('the port vanishes for 1.5 s in the middle of a 20-line receipt at 9600 baud: the page hears true with the number of the one receipt on paper', async () => {
  const run = await open();
  try {
    const sim = await goneHalfwayThroughTheNextReceipt(run, 61, lines(20), 1500);

    const answer = await run.print(62, lines(20));
    assert.ok(sim.out.some((l) => l === `gone ${sim.link}`), sim.out.join('\n'));
    assert.deepEqual([answer.id, answer.ok], [62, true], answer.text);
    const paper = run.paper();
    assert.equal(receipts(paper), 2, paper);
    assert.equal(count(paper, '*** ANULOWANY ***'), 0, paper);
    const second = paper.slice(paper.lastIndexOf('PARAGON FISKALNY'));
    for (const name of lines(20)) assert.equal(second.split(`${name}\n`).length - 1, 1, `${name} once: ${second}`);
    assert.equal(answer.text.split('/')[0], numbers(paper).at(-1), answer.text);
  } finally {
    await run.close();
  }
});

test('gone for longer than the document\'s deadline: the page hears the outcome is unknown, and the next connection settles it', async () => {
  const run = await open();
  try {
    const sim = await goneHalfwayThroughTheNextReceipt(run, 70, lines(5), 20000);
    const unknown = await run.print(71, lines(5));
    assert.deepEqual([unknown.id, unknown.ok], [71, false]);
    assert.match(unknown.text, /nie wiadomo, czy paragon został wydrukowany/);
    assert.equal(receipts(run.paper()), 1);

    // Back under its name, the printer is asked at the next connection:
    // the receipt was not made (what it held open is cancelled), so the
    // same document prints once.
    await until(() => fs.existsSync(sim.link), 'the printer back', 30000);
    const again = await run.print(71, lines(5));
    assert.deepEqual([again.id, again.ok], [71, true], again.text);
    assert.equal(receipts(run.paper()), 2, run.paper());
    assert.equal(count(run.paper(), '*** ANULOWANY ***'), 1, run.paper());
    assert.equal(again.text.split('/')[0], numbers(run.paper()).at(-1));
  } finally {
    await run.close();
  }
});
