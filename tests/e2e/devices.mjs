// Barcode scanners and RFID readers in the real shell: simulated keyboard
// devices on the shell's X server (XInput2 masters driven through XTest),
// paired and heard by the service's page over the `ui` calls.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { KeyboardSim } from './keyboard-sim.mjs';
import { Shell, startServer, until } from './shell.mjs';

let web, shell, browser, context, page, base, scanner, rfid;

const heard = (p = page) => p.evaluate(() => window.heard);
const codes = async (kind = 'barcode') => (await heard())[kind].map((c) => c[1]);
const decode = (b64) => Buffer.from(b64, 'base64').toString('utf8');
const traced = (re, from) => shell.lines.slice(from).filter((l) => re.test(l)).length;

before(async () => {
  web = await startServer();
  base = `http://127.0.0.1:${web.port}`;
  shell = new Shell();
  const endpoint = await shell.start({ servicePort: web.port });
  await shell.waitForLine(/devices: raw input x11/);
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  context = browser.contexts()[0];
  page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`${base}/scanner.html`);
  scanner = await KeyboardSim.start(['x11', 'scanner'], { DISPLAY: shell.display });
  rfid = await KeyboardSim.start(['x11', 'rfid'], { DISPLAY: shell.display });
});

after(async () => {
  await scanner?.stop();
  await rfid?.stop();
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  web?.server.close();
});

// A person's click into the main window (xdotool), at a point of the
// window below its top bar: the browser takes the keyboard focus.
function clickMainWindow(x, y) {
  const env = { ...process.env, DISPLAY: shell.display };
  const window = execFileSync('xdotool', ['search', '--name', '^Kalvetor UI V'], { env }).toString().split('\n')[0];
  execFileSync('xdotool', ['mousemove', '--window', window, String(x), String(y), 'click', '1'], { env });
}

async function openPopup(url) {
  const [popup] = await Promise.all([
    context.waitForEvent('page', { timeout: 15000 }),
    page.evaluate((u) => { window.open(u, '_blank', 'width=900,height=700'); }, url),
  ]);
  await popup.waitForLoadState('load');
  return popup;
}

// Pairs the kind with the device as the page does; resolves with the name
// the page was told.
async function pair(kind, device, title) {
  const mark = shell.lines.length;
  await page.evaluate(([k, t]) => { ui.showDevicePairForm(t); ui.pairDevice(k); }, [kind, title]);
  await shell.waitForLine(new RegExp(`devices: pairing ${kind}$`), 15000, mark);
  const count = (await heard()).paired.length;
  await device.type('123456789');
  const [pairedKind, name] = await until(async () => (await heard()).paired[count], 'uiOnDevicePaired');
  assert.equal(pairedKind, kind);
  await shell.waitForLine(new RegExp(`devices: .*${kind}=.* listening`), 15000, mark);
  return decode(name);
}

test('the page pairs the scanner with the next code typed on it', async () => {
  const name = await pair('BarcodeScanner', scanner, 'Parowanie "czytnika"');
  assert.equal(name, 'X11#scanner XTEST keyboard');
  const seen = await heard();
  // The dialog: the title twice, the second time with the file's text.
  assert.deepEqual(seen.dialogs.map((d) => [d.title, d.kind, d.button]),
    [['Parowanie "czytnika"', 2, undefined], ['Parowanie "czytnika"', 2, 'cancel']]);
  assert.match(seen.dialogs[1].html, /^<div class="ui-device-pair">.*Zeskanuj/);
  assert.equal(seen.closed, 1);
  assert.deepEqual(seen.barcode, [], 'the pairing code is no code');
});

test('a code typed on the paired scanner reaches onBarcode as typed', async () => {
  for (const [i, code] of ['5901234123457', "12-34'5\\6/"].entries()) {
    await scanner.type(code);
    await until(async () => (await codes()).length === i + 1, `onBarcode ${code}`);
  }
  assert.deepEqual((await heard()).barcode, [['reader', '5901234123457'], ['reader', "12-34'5\\6/"]]);
});

test('another keyboard types into a field and never reaches the listener', async () => {
  await page.evaluate(() => { document.getElementById('field').value = ''; });
  clickMainWindow(400, 150);  // the field fills the top of the page
  await shell.keys('1', '2', '3', '4', '5', '6', '7');
  await until(() => page.evaluate(() => document.getElementById('field').value === '1234567'), 'the digits in the field');
  // Had the keyboard's digits reached the listener, they would come before
  // or inside the scanner's next code.
  await scanner.type('4006381333931');
  await until(async () => (await codes()).length === 3, 'the scanner after the keyboard');
  assert.deepEqual(await codes(), ['5901234123457', "12-34'5\\6/", '4006381333931']);
});

test('a popup of the service hears the scanner too, and nothing once it is hidden', async () => {
  let mark = shell.lines.length;
  const popup = await openPopup('/scanner.html?popup');
  await shell.waitForLine(/devices: BarcodeScanner=X11#scanner XTEST keyboard listening/, 15000, mark);
  mark = shell.lines.length;
  await scanner.type('9788301000000');
  await until(async () => (await heard(popup)).barcode.length === 1 && (await codes()).length === 4, 'both windows');
  assert.deepEqual((await heard(popup)).barcode, [['reader', '9788301000000']]);
  await until(() => traced(/devices: onBarcode 13 characters/, mark) === 2, 'two windows delivering');

  mark = shell.lines.length;
  await Promise.all([popup.waitForEvent('close', { timeout: 15000 }), popup.evaluate(() => window.close())]);
  await shell.waitForLine(/devices: hidden: not listening/, 15000, mark);
  mark = shell.lines.length;
  await scanner.type('5000112637922');
  await until(async () => (await codes()).length === 5, 'the main window');
  assert.equal(traced(/devices: onBarcode/, mark), 1, 'only the main window delivers');
});

test('a page of another site in a popup never sees what the scanner types', async () => {
  const spy = await openPopup(`http://localhost:${web.port}/spy.html`);
  const mark = shell.lines.length;
  await scanner.type('5901234123457');
  await shell.waitForLine(/devices: onBarcode withheld from an unsupported page/, 15000, mark);
  await until(async () => (await codes()).length === 6, 'the main window');
  const spied = await heard(spy);
  assert.deepEqual(spied.filter(([what]) => what !== 'console'), []);
  assert.ok(!JSON.stringify(spied).includes('5901234123457'), 'the code in the console');
  await spy.close();
});

test('unpairing stops the scanner, also after the dialog closes', async () => {
  // An RFID reader tells when a code of the scanner would have arrived: the
  // scanner types first, so its code would come first.
  assert.equal(await pair('RFIDScanner', rfid, 'RFID'), 'X11#rfid XTEST keyboard');
  await page.evaluate(() => ui.pairDevice('BarcodeScanner', 1));
  await until(async () => (await heard()).unpaired.length === 1, 'uiOnDeviceUnpaired');
  assert.deepEqual((await heard()).unpaired, ['BarcodeScanner']);
  const file = shell.settings();
  assert.equal(file.device.BarcodeScanner, '');
  assert.equal(decode(file.device.RFIDScanner), 'X11#rfid XTEST keyboard');
  const before = await codes();
  for (const round of [1, 2]) {
    await scanner.type('5901234123457');
    await rfid.type(`000456789${round}`);
    await until(async () => (await codes('rfid')).length === round, `onRFID ${round}`);
    if (round === 1) {
      const mark = shell.lines.length;
      await page.evaluate(() => ui.closeDevicePairForm());
      await shell.waitForLine(/devices: BarcodeScanner=\(none\), RFIDScanner=X11#rfid/, 15000, mark);
    }
  }
  assert.deepEqual(await codes('rfid'), ['0004567891', '0004567892']);
  assert.deepEqual(await codes(), before);
});
