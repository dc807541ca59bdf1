// Document scanning in the real shell, from the demo service's page, with
// SANE's test backend behind a configuration folder written by the demo's
// own script (colour A4 at 300 dpi); the scanner dialogs answer themselves
// (KALVETOR_AUTO_SCAN). What reaches the page is checked by the browser's
// own JPEG decoder and by poppler (pdfinfo, pdfimages).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, sourceDir, until } from './shell.mjs';

const Feeder = 'source=Automatic Document Feeder';
let folder, sane, demo, demoPort;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-scan-'));
  sane = path.join(folder, 'sane');
  const written = spawnSync('python3', [path.join(sourceDir, 'demo/sane_config.py'), sane]);
  assert.equal(written.status, 0, written.stderr.toString());
  demo = spawn('python3', [path.join(sourceDir, 'demo/server.py'), '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  demoPort = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the demo server did not start')), 10000);
    demo.stdout.once('data', (d) => { clearTimeout(timer); resolve(Number(String(d).trim())); });
  });
});

after(() => {
  demo?.kill();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The shell on the demo's sales page; every onScan call the page gets is
// recorded as it arrives, before the demo page shows it.
async function open({ env = {}, settings } = {}) {
  const shell = new Shell();
  const endpoint = await shell.start({ servicePort: demoPort, env: { SANE_CONFIG_DIR: sane, ...env }, settings });
  const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  const context = browser.contexts()[0];
  const page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`http://127.0.0.1:${demoPort}/app.html`);
  // The files stay in the page; only what the tests look at crosses over.
  await page.evaluate(() => {
    window.scanCalls = [];
    window.scanFiles = [];
    const shown = window.onScan;
    window.onScan = function (id, mime, base64) {
      window.scanCalls.push({ id, mime, args: arguments.length, oneLineBase64: /^[A-Za-z0-9+/]+=*$/.test(base64) });
      window.scanFiles.push(base64);
      return shown.apply(this, arguments);
    };
  });
  return {
    shell, page,
    calls: () => page.evaluate(() => window.scanCalls),
    file: (index) => page.evaluate((i) => window.scanFiles[i], index),
    forget: () => page.evaluate(() => { window.scanCalls = []; window.scanFiles = []; }),
    // Ends the shell; resolves with the settings it wrote at its end.
    async close() {
      await browser.close().catch(() => {});
      await shell.stop();
      const written = shell.settings();
      shell.cleanup();
      return written;
    },
  };
}

// Clicks the demo page's scan button with the format chosen.
async function scanFromDemo(page, format) {
  await page.selectOption('#scanFormat', format);
  await page.click('#scan');
}

async function callsAfter(s, count, what) {
  return until(async () => {
    const calls = await s.calls();
    return calls.length >= count ? calls : null;
  }, what, 60000);
}

// The size scanimage, SANE's own front end, gets from the same scanner.
function scanimageSize() {
  const r = spawnSync('scanimage', ['-d', 'test:0', '--format=pnm'], {
    env: { ...process.env, SANE_CONFIG_DIR: sane }, maxBuffer: 64 * 1024 * 1024,
  });
  const header = r.stdout.subarray(0, 64).toString('latin1').split('\n');
  const [width, height] = header[2].split(' ').map(Number);
  return { width, height };
}

function pdfFacts(base64) {
  const file = path.join(folder, `scan-${Date.now()}.pdf`);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  const info = spawnSync('pdfinfo', ['-f', '1', '-l', '1000', file]).stdout.toString();
  const images = spawnSync('pdfimages', ['-list', file]).stdout.toString().trim().split('\n').slice(2)
    .map((row) => row.trim().split(/\s+/)).map((f) => `${f[3]}x${f[4]} ${f[8]}`);
  return {
    pages: Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]),
    sizes: [...info.matchAll(/^Page\s+\d+ size:\s+(\S+ x \S+) pts/gm)].map((m) => m[1]),
    images,
  };
}

describe('with the test backend\'s scanners', () => {
  let s, size;
  before(async () => {
    size = scanimageSize();
    // The stored index points past the list, as after a scanner was removed.
    s = await open({ env: { KALVETOR_AUTO_SCAN: `device=test:0;pages=3;${Feeder}` },
      settings: { scanner: { deviceId: 5 } } });
  });
  after(async () => { await s?.close(); });

  test('three pages in JPEG mode: three onScan calls with the same id, each a JPEG of the scan\'s size', async () => {
    assert.deepEqual(size, { width: 2480, height: 3507 }, 'A4 at 300 dpi from the demo configuration');
    await scanFromDemo(s.page, 'jpg');
    const calls = await callsAfter(s, 3, 'three JPEG pages');
    assert.equal(calls.length, 3);
    assert.equal(new Set(calls.map((c) => c.id)).size, 1);
    assert.match(calls[0].id, /^skan-\d+$/);
    for (const c of calls) {
      assert.equal(c.mime, 'image/jpeg');
      assert.equal(c.args, 3);
      assert.ok(c.oneLineBase64, 'standard Base64 on one line');
    }
    // The demo page shows the pages; the browser decodes them.
    const shown = await until(() => s.page.evaluate(() => {
      const imgs = [...document.querySelectorAll('img.scan-page')];
      return imgs.length === 3 && imgs.every((i) => i.complete && i.naturalWidth)
        ? imgs.map((i) => `${i.naturalWidth}x${i.naturalHeight}`) : null;
    }), 'the pages shown in the demo page');
    assert.deepEqual(shown, Array(3).fill(`${size.width}x${size.height}`));
    // The stale index brought up the choice once; it is kept by name.
    assert.equal(s.shell.lines.filter((l) => l.startsWith('[shell] scan: select from')).length, 1);
    await s.shell.waitForLine(/^\[shell\] scan: select from \[test:0, test:1\] -> test:0$/);
    await s.shell.waitForLine(/^\[shell\] console: TwainTransferComplete: Index-0 Not Canceled/);
  });

  test('three pages in PDF mode: one onScan call with a three-page PDF of DCT images at the first image\'s size', async () => {
    await s.forget();
    await scanFromDemo(s.page, 'pdf');
    const [call] = await callsAfter(s, 1, 'the PDF');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await s.calls()).length, 1);
    assert.equal(call.mime, 'application/pdf');
    const pdf = pdfFacts(await s.file(0));
    assert.equal(pdf.pages, 3);
    assert.deepEqual(pdf.sizes, Array(3).fill(`${size.width} x ${size.height}`));
    assert.deepEqual(pdf.images, Array(3).fill(`${size.width}x${size.height} jpeg`));
    assert.equal(await s.page.locator('iframe.scan-pdf').count(), 1);
  });

  test('"jpg", "jpeg" and any other format are JPEG, "Pdf" is PDF; text that is no JSON scans to PDF with itself as id', async () => {
    // An id with quotes and a closing script tag reaches the page unchanged.
    const awkward = 'a"b\'c</script><b>\u2028d';
    const requests = [
      [{ id: awkward, outputFormat: 'jpeg' }, awkward, 'image/jpeg', 3],
      [{ id: 'f2', outputFormat: 'tiff' }, 'f2', 'image/jpeg', 3],
      [{ id: 'f3', outputFormat: 'Pdf' }, 'f3', 'application/pdf', 1],
    ];
    for (const [info, id, mime, count] of requests) {
      await s.forget();
      await s.page.evaluate((text) => ui.scanImage(text), JSON.stringify(info));
      const calls = await callsAfter(s, count, info.outputFormat);
      assert.deepEqual(calls.map((c) => [c.id, c.mime]), Array(count).fill([id, mime]), info.outputFormat);
    }
    await s.forget();
    await s.page.evaluate(() => ui.scanImage('skan bez JSON'));
    const [call] = await callsAfter(s, 1, 'the scan of a request that is no JSON');
    assert.deepEqual([call.id, call.mime], ['skan bez JSON', 'application/pdf']);
  });

  test('the choice is stored by index and by name; without a scanner one message says what to check', async () => {
    // saveSettings writes settings.json at once.
    const stored = async () => {
      await s.page.evaluate(() => ui.saveSettings('{}'));
      return until(() => {
        const scanner = JSON.parse(fs.readFileSync(path.join(s.shell.dataDir, 'settings.json'), 'utf8')).scanner;
        return scanner?.deviceName !== undefined ? scanner : null;
      }, 'the written settings');
    };
    assert.deepEqual(await stored(), { deviceId: 0, deviceName: 'test:0' });

    fs.writeFileSync(path.join(sane, 'dll.conf'), '');
    try {
      await s.forget();
      const mark = s.shell.lines.length;
      await scanFromDemo(s.page, 'jpg');
      await s.shell.waitForLine(/^\[shell\] inform: Nie znaleziono skanera\. Sprawdź, czy skaner jest włączony/, 15000, mark);
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(await s.calls(), []);
      const seen = s.shell.lines.slice(mark);
      assert.equal(seen.filter((l) => l.startsWith('[shell] inform: ')).length, 1);
      assert.ok(!seen.some((l) => l.startsWith('[shell] scan: select from') || l.includes('TwainTransferComplete')));
    } finally {
      fs.writeFileSync(path.join(sane, 'dll.conf'), 'test\n');
    }
    // The scanner may only be switched off: its choice stays.
    assert.deepEqual(await stored(), { deviceId: 0, deviceName: 'test:0' });
  });
});

// The path of the system's scanner library, as the loader knows it.
function systemLibsane() {
  const line = spawnSync('ldconfig', ['-p']).stdout.toString().split('\n').find((l) => l.includes('libsane.so.1 '));
  return line?.split(' => ')[1]?.trim();
}

test('without a usable scanner library the message box says so; once it is there, a cancelled choice is asked twice', async () => {
  // The loader finds this empty file first, as it would a broken install.
  const libs = path.join(folder, 'libs');
  fs.mkdirSync(libs, { recursive: true });
  fs.writeFileSync(path.join(libs, 'libsane.so.1'), '');
  const s = await open({ env: { LD_LIBRARY_PATH: libs, KALVETOR_AUTO_SCAN: 'cancel' } });
  let written;
  try {
    await scanFromDemo(s.page, 'jpg');
    await s.shell.waitForLine(/^\[shell\] inform: Obsługa skanerów \(SANE\) nie jest zainstalowana\.$/);
    await new Promise((r) => setTimeout(r, 500));
    assert.ok(!s.shell.lines.some((l) => l.startsWith('[shell] scan: ')));

    // The library installed while the program runs is found by the next request.
    const real = systemLibsane();
    assert.ok(real, 'libsane.so.1 in the loader cache');
    fs.rmSync(path.join(libs, 'libsane.so.1'));
    fs.symlinkSync(real, path.join(libs, 'libsane.so.1'));
    await scanFromDemo(s.page, 'pdf');
    await until(() => s.shell.lines.filter((l) => l === '[shell] scan: select from [test:0, test:1] -> cancel').length === 2,
      'two cancelled choices');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await s.calls(), []);
    assert.ok(!s.shell.lines.some((l) => l.includes('TwainTransferComplete')));
  } finally {
    written = await s.close();
  }
  assert.deepEqual(written.scanner, { deviceId: -1, deviceName: '' });
});

test('a scanner that stops sending ends the scan with a message within 33 s, and no PDF reaches the page',
  { skip: !process.env.SANE_SIM_DIR && 'the stand-in scanner library is not built' }, async () => {
    // The stand-in sends nothing after the start of its first page.
    const s = await open({ env: { LD_LIBRARY_PATH: process.env.SANE_SIM_DIR, SANE_SIM_STALL_PAGE: '1',
      KALVETOR_AUTO_SCAN: 'device=sim:0' } });
    try {
      const mark = s.shell.lines.length;
      const asked = Date.now();
      await scanFromDemo(s.page, 'pdf');
      await s.shell.waitForLine(/^\[shell\] inform: Skaner przestał przesyłać dane \(nic nie nadeszło przez 30 s\)/,
        60000, mark);
      const took = Date.now() - asked;
      assert.ok(took >= 29000 && took < 40000, `ended after ${took} ms`);
      await s.shell.waitForLine(/^\[shell\] console: TwainTransferComplete: Index-0 Canceled/, 5000, mark);
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(await s.calls(), []);
      // The window still answers the page.
      assert.match(await s.page.evaluate(() => ui.getVersion()), /_DESKTOP$/);
    } finally {
      await s.close();
    }
  });
