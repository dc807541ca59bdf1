// The OCR reader in the real shell: a copy of the program in a folder of its
// own with the stand-in reader library beside it, and the program as built,
// with no library beside it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, shellBin, startServer, until } from './shell.mjs';

const standIn = process.env.COMBOOCR_SIM_LIB;
let web, folder;

before(async () => {
  assert.ok(standIn && fs.existsSync(standIn), 'COMBOOCR_SIM_LIB names the stand-in library');
  web = await startServer();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-ocr-'));
});

after(() => {
  web?.server.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Starts Shell from bin, opens the service page and records onComboOcr calls.
async function open(bin, env = {}) {
  const shell = new Shell();
  const endpoint = await shell.start({ servicePort: web.port, bin, env });
  const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  const context = browser.contexts()[0];
  const page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`http://127.0.0.1:${web.port}/app.html`);
  await page.evaluate(() => {
    window.ocr = [];
    window.onComboOcr = function (text) { window.ocr.push(text); };
  });
  return {
    shell, page,
    async close() { await browser.close().catch(() => {}); await shell.stop(); shell.cleanup(); },
  };
}

test('a read reaches the page as one onComboOcr call with the fields as JSON text', async () => {
  const bin = path.join(folder, 'Kalvetor_UI');
  try { fs.linkSync(shellBin, bin); } catch { fs.copyFileSync(shellBin, bin); fs.chmodSync(bin, 0o755); }
  fs.copyFileSync(standIn, path.join(folder, 'libcomboOcr.so'));
  const fields = path.join(folder, 'fields.txt');
  fs.writeFileSync(fields, 'NAZWISKO=KOWALSKI\nADRES=ul. Długa 5\\r\\n00-001 Warszawa\nUWAGI=say "hi"\nBEZ ZNAKU\n');

  const s = await open(bin, { COMBOOCR_SIM_FIELDS: fields });
  try {
    await s.shell.waitForLine(/^\[shell\] ocr: ready$/);
    const mark = s.shell.lines.length;
    await s.page.evaluate(() => ui.scanComboOcr());
    const calls = await until(async () => {
      const got = await s.page.evaluate(() => window.ocr);
      return got.length ? got : null;
    }, 'the onComboOcr call');
    assert.equal(calls[0],
      '{"NAZWISKO": "KOWALSKI","ADRES": "ul. Długa 5\\n00-001 Warszawa","UWAGI": "say \\"hi\\"","": ""}');
    assert.deepEqual(Object.entries(JSON.parse(calls[0])), [
      ['NAZWISKO', 'KOWALSKI'], ['ADRES', 'ul. Długa 5\n00-001 Warszawa'], ['UWAGI', 'say "hi"'], ['', ''],
    ]);
    // The same text went to the page console first.
    await s.shell.waitForLine(/^\[shell\] console: \{"NAZWISKO": "KOWALSKI",/, 5000, mark);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await s.page.evaluate(() => window.ocr)).length, 1, 'one call for one read');
  } finally {
    await s.close();
  }
});

test('without the reader library the button stays hidden and scanComboOcr does nothing', async () => {
  const s = await open(shellBin);
  try {
    await s.shell.waitForLine(/^\[shell\] ocr: none$/);
    await s.page.evaluate(() => ui.scanComboOcr());
    await s.shell.waitForLine(/^\[shell\] call: scanComboOcr$/);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await s.page.evaluate(() => window.ocr), []);
  } finally {
    await s.close();
  }
});
