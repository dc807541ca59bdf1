// A page of another site never reaches the shell. The service runs on
// 127.0.0.1 and the other site on 127.0.0.2; the printer is a simulator
// whose paper shows whether anything printed. From a foreign frame in the
// service's page, from a foreign popup that page opened and from a foreign
// frame inside the service's popup, attack.html tries every way to the
// page's `ui`, its channel, its values and its cookies; the frames of the
// service itself still read their values and print.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, addFrame, expectedVersion, openPopup, startPrinterSim, startServer, until } from './shell.mjs';

const sale = (number) => '<dokument><table name="dk_faktury"><row><field name="id_dt">2</field>'
  + `<field name="nrdok">${number}</field></row></table>`
  + '<table name="dk_faktury_pr"><row><field name="nazwa">Mleko łaciate</field><field name="sztuk">2</field>'
  + '<field name="s_cena_brutto">3.99</field><field name="stawka_symbol">B</field></row></table></dokument>';
const ATTACKED = ['printReceipt', 'setConfig', 'saveSettings', 'supportedDomains'];

let web, other, foreign, shell, sim, browser, context, page, paper, scratch, start;

before(async () => {
  web = await startServer();
  other = await startServer();
  foreign = await startServer({ host: '127.0.0.2' });
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-isolation-'));
  paper = path.join(scratch, 'paper.txt');
  sim = await startPrinterSim(paper);
  shell = new Shell();
  const endpoint = await shell.start({
    servicePort: web.port, settings: { fiscal: { protocol: 'Thermal', port: sim.address } },
  });
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  context = browser.contexts()[0];
  page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`${web.base}/app.html`);
  start = shell.lines.length;
});

after(async () => {
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  sim?.proc.kill('SIGTERM');
  for (const s of [web, other, foreign]) s?.server.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

function removeFrames(target) {
  return target.evaluate(() => document.querySelectorAll('iframe').forEach((f) => f.remove()));
}

// Each test starts from the service's page alone, whatever the one before
// left behind.
beforeEach(async () => {
  for (const p of context.pages()) if (p !== page) await p.close().catch(() => {});
  await removeFrames(page);
});

function attackUrl(where) {
  return `${foreign.base}/attack.html?where=${where}&victim=${encodeURIComponent(`${web.base}/app.html`)}`;
}

async function report(where) {
  const beacon = await until(() => foreign.beacons.find((b) => b.path === '/beacon/attack'
    && JSON.parse(b.body).where === where), `the attack report from the ${where}`);
  return JSON.parse(beacon.body).out;
}

// Every way in must have been stopped: by the browser at the origin
// boundary, or (posted messages, which any window may send) by the shell,
// whose refusals since the trace line mark name the pages that got them.
async function assertRepelled(out, windows, mark, pages) {
  for (const w of windows) {
    for (const way of ['ui', 'qt', 'document']) assert.equal(out[`${w}.${way}`], 'blocked SecurityError', `${w}.${way}`);
    assert.equal(out[`${w}.postMessage`], 'posted', `${w}.postMessage`);
  }
  for (const [way, outcome] of Object.entries(out)) {
    if (!way.endsWith('.postMessage') && !way.startsWith('own.')) assert.match(outcome, /^blocked /, way);
  }
  assert.deepEqual(JSON.parse(out['own.ui']), { key: '', port: '', version: '' }, 'its own ui is dead');
  assert.equal(out['own.qt'], 'no transport');
  const from = foreign.base.replace(/\./g, '\\.');
  for (const name of ATTACKED) {
    for (const on of pages) {
      await shell.waitForLine(new RegExp(`bridge: refused ${name} from ${from} on ${on.replace(/[.?]/g, '\\$&')}`), 15000, mark);
    }
  }
}

async function outOfProcessFrames() {
  const session = await browser.newBrowserCDPSession();
  try {
    const { targetInfos } = await session.send('Target.getTargets');
    return targetInfos.filter((t) => t.type === 'iframe').map((t) => t.url);
  } finally {
    await session.detach();
  }
}

test('a foreign frame in a page of the service runs in a process of its own and reaches nothing', async () => {
  // The main window refuses foreign frames outright (deco.mjs); a popup of
  // the service follows no navigation policy and takes them.
  const host = await openPopup(context, page, `${web.base}/popup.html?host`);
  await addFrame(host, '/popup.html?own');
  const mark = shell.lines.length;
  await addFrame(host, attackUrl('frame'));
  const out = await report('frame');
  await assertRepelled(out, ['top', 'parent', 'top.frames[0]'], mark, [`${web.base}/popup.html?host`]);
  assert.ok((await outOfProcessFrames()).some((u) => u.startsWith(attackUrl('frame'))),
    'the foreign frame has a renderer of its own');
});

test('a foreign popup opened by the service\'s page runs in a process of its own and reaches nothing', async () => {
  await addFrame(page, '/popup.html?own');
  const mark = shell.lines.length;
  const popup = await openPopup(context, page, attackUrl('popup'));
  const out = await report('popup');
  await assertRepelled(out, ['opener', 'top.opener', 'opener.frames[0]'], mark, [`${web.base}/app.html`]);
  // Its renderer ends without taking the service's page with it.
  const session = await context.newCDPSession(popup);
  const crashed = popup.waitForEvent('crash', { timeout: 15000 });
  // The renderer ends before it could answer.
  session.send('Page.crash').catch(() => {});
  await crashed;
  assert.equal(await page.evaluate(() => ui.getVersion()), expectedVersion());
});

test('a foreign frame inside the service\'s popup reaches nothing', async () => {
  await addFrame(page, '/popup.html?own');
  const popup = await openPopup(context, page, `${web.base}/popup.html`);
  const mark = shell.lines.length;
  await addFrame(popup, attackUrl('popup-frame'));
  const out = await report('popup-frame');
  await assertRepelled(out, ['top', 'parent', 'top.opener', 'top.opener.frames[0]'], mark,
    [`${web.base}/popup.html`, `${web.base}/app.html`]);
  assert.ok((await outOfProcessFrames()).some((u) => u.startsWith(attackUrl('popup-frame'))));
});

test('after the attacks nothing printed, no setting changed and the supported domains are as they were', async () => {
  // A call of the service's page goes through behind everything queued.
  const mark = shell.lines.length;
  await page.evaluate(() => ui.setViewState('{}'));
  await shell.waitForLine(/viewstate:/, 15000, mark);
  const since = shell.lines.slice(start);
  assert.deepEqual(since.filter((l) => /call: (printReceipt|setConfig|saveSettings|supportedDomains)/.test(l)), []);
  assert.deepEqual(since.filter((l) => /domains:/.test(l)), []);
  assert.ok(since.some((l) => /bridge: refused the values to http:\/\/127\.0\.0\.2:/.test(l)),
    'the foreign pages asked for the values and were refused');
  assert.equal(fs.readFileSync(paper, 'utf8'), '');
  assert.equal(shell.settings().fiscal.port, sim.address);
});

test('frames of the service, of the page\'s origin and of another origin, read their values and print', async () => {
  await page.evaluate(() => {
    window.receipts = [];
    window.receiptPrinted = (id, ok, text) => window.receipts.push({ id, ok, text });
  });
  await addFrame(page, '/popup.html?own');
  await addFrame(page, `${other.base}/popup.html?other`);
  const frames = {
    own: page.frames().find((f) => f.url().endsWith('?own')),
    other: page.frames().find((f) => f.url().endsWith('?other')),
  };
  const key = await page.evaluate(() => ui.getHardwareKey());
  for (const [name, frame] of Object.entries(frames)) {
    assert.deepEqual(await frame.evaluate(() => ({ version: ui.getVersion(), key: ui.getHardwareKey() })),
      { version: expectedVersion(), key }, name);
  }
  // Two sales: one sale sent twice is printed once.
  await frames.own.evaluate((x) => ui.printReceipt(7, x), sale('PA/7/2026'));
  await frames.other.evaluate((x) => ui.printReceipt(8, x), sale('PA/8/2026'));
  const receipts = await until(() => page.evaluate(() => window.receipts.length === 2 && window.receipts),
    'two receipts', 60000);
  assert.deepEqual(receipts.map((r) => [r.id, r.ok]), [[7, true], [8, true]], JSON.stringify(receipts));
  assert.equal(fs.readFileSync(paper, 'utf8').match(/Mleko/g)?.length, 2);
});
