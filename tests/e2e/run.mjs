// The real shell, driven over the DevTools protocol: what its pages receive
// from `ui` and what the shell does with their calls.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, expectedVersion, shellBin, startPrinterSim, startServer, until } from './shell.mjs';

const UI_MEMBERS = [
  'printTestReceipt', 'printReceipt', 'printDailyReport', 'printMonthlyReport', 'testFiscalSettings',
  'saveSettings', 'scanComboOcr', 'fullScreen', 'toogleMenu', 'signOut', 'settings', 'update',
  'getHardwareKey', 'getDeviceName', 'getVersion', 'getFiscalProtocols', 'getComPorts', 'getConfig',
  'loadSettings', 'setConfig', 'supportedDomains', 'remoteHelp', 'scanImage', 'pairDeviceCancel',
  'pairDevice', 'showDevicePairForm', 'closeDevicePairForm', 'setViewState',
];

let web, shell, browser, context, page, base;

before(async () => {
  web = await startServer();
  base = `http://127.0.0.1:${web.port}`;
  shell = new Shell();
  const endpoint = await shell.start({ servicePort: web.port });
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  context = browser.contexts()[0];
  page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`${base}/app.html`);
});

after(async () => {
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  web?.server.close();
});

async function openPopup(url, features) {
  const [popup] = await Promise.all([
    context.waitForEvent('page', { timeout: 15000 }),
    page.evaluate(([u, f]) => { window.open(u, '_blank', f); }, [url, features]),
  ]);
  await popup.waitForLoadState('load');
  return popup;
}

test('the page sees the 28 ui functions in order with the shell\'s own answers', async () => {
  const atLoad = await page.evaluate(() => window.uiAtLoad);
  assert.deepEqual(atLoad.keys, UI_MEMBERS);
  assert.equal(atLoad.version, expectedVersion());
  // Before any settings push the page's copy answers the caller's default.
  assert.equal(atLoad.port, 'COM1');
  const answers = await page.evaluate(() => ({
    device: ui.getDeviceName(), key: ui.getHardwareKey(), missing: ui.getConfig('/no/such', 5),
    forwarded: typeof ui.supportedDomains('127.0.0.1'),
    protocols: JSON.parse(ui.getFiscalProtocols()).map((p) => p.value),
    ports: JSON.parse(ui.getComPorts()),
  }));
  assert.deepEqual(answers.protocols, ['Thermal', 'Posnet', 'Novitus XML', 'Elzab', 'Farex', 'Emar']);
  assert.ok(Array.isArray(answers.ports));
  // The caption shows the part of the title after its first dash.
  const v = expectedVersion().replace('_DESKTOP', '');
  const prefix = `Kalvetor UI V${v.replace('.', '\\.')}: `;
  // Until the first title the caption is the prefix alone.
  await shell.waitForLine(new RegExp(`caption: ${prefix}$`));
  await shell.waitForLine(new RegExp(`caption: ${prefix}Sprzedaż$`));
  assert.equal(answers.device, os.hostname().slice(0, 127));
  assert.equal(typeof answers.key, 'string');
  assert.equal(answers.missing, '', 'a default that is not text reads as empty text');
  assert.equal(answers.forwarded, 'undefined');
});

test('getConfig reads settings values as text', async () => {
  const values = await page.evaluate(() => {
    ui.loadSettings('{"a": {"f": 1.5, "b": true, "i": 7, "o": {}}, "w": "C:&bsol;&bsol;x"}');
    return ['/a/f', '/a/b', '/a/i', '/a/o', '/w'].map((p) => ui.getConfig(p, 'brak'));
  });
  assert.deepEqual(values, ['1.5', 'True', '7', 'brak', 'C:\\x']);
});

test('setConfig is answered at once by getConfig, and later documents start from it', async () => {
  const mark = shell.lines.length;
  const value = await page.evaluate(() => {
    // Numbers that JSON cannot hold are still numbers to the shell.
    ui.setConfig('/ui/nan', NaN);
    ui.setConfig('/ui/inf', -Infinity);
    ui.setConfig('/ui/autorun', 'true');
    return ui.getConfig('/ui/autorun');
  });
  assert.equal(value, 'true');
  await shell.waitForLine(/call: setConfig/, 15000, mark);
  await until(async () => {
    await page.reload();
    return (await page.evaluate(() => ui.getConfig('/ui/autorun'))) === 'true';
  }, 'the value in a new document');
  // That the forwarded call reached the shell shows in the file (next test).
});

test('saveSettings writes settings.json and pushes the settings back into the page', async () => {
  const values = {
    '/fiscal/port': 'C:\\porty\\COM3',
    '/fiscal/protocol': "Posnet 'nowy'",
    '/ui/opis': 'Zażółć "gęślą" </script> \u2028 jaźń',
  };
  // Only the first page after the login page is remembered, not a later one.
  await page.goto(`${base}/app.html?later`);
  await page.evaluate((v) => ui.saveSettings(JSON.stringify(v)), values);
  const pushed = await until(() => page.evaluate(() => ui.getConfig('/fiscal/port') !== '' && {
    port: ui.getConfig('/fiscal/port'), protocol: ui.getConfig('/fiscal/protocol'), opis: ui.getConfig('/ui/opis'),
    width: ui.getConfig('/form/width'),
  }), 'the settings push');
  assert.deepEqual({ port: pushed.port, protocol: pushed.protocol, opis: pushed.opis },
    { port: values['/fiscal/port'], protocol: values['/fiscal/protocol'], opis: values['/ui/opis'] });
  assert.match(pushed.width, /^\d+$/, 'the window bounds are written with the settings');
  const file = shell.settings();
  assert.equal(file.fiscal.port, values['/fiscal/port']);
  assert.equal(file.fiscal.protocol, values['/fiscal/protocol']);
  assert.equal(file.ui.opis, values['/ui/opis']);
  assert.equal(file.ui.autorun, 'true', 'the earlier setConfig reached the shell');
  assert.deepEqual([file.ui.nan, file.ui.inf], ['nan', '-inf'], 'NaN and -Infinity arrive as numbers');
  assert.equal(typeof file.form.width, 'number');
  assert.equal(file.ui.location, `${base}/app.html`, 'the first page after the login page is remembered');
  // The autorun setting is applied with the push: an autostart entry that
  // starts this very program.
  const entry = fs.readFileSync(path.join(shell.dataDir, 'config/autostart/KalvetorUI.desktop'), 'utf8');
  assert.match(entry, new RegExp(`^Exec=.*${path.basename(shellBin)}`, 'm'));

  // A new document starts with the pushed settings.
  await page.reload();
  assert.equal(await page.evaluate(() => ui.getConfig('/fiscal/port')), values['/fiscal/port']);

  await page.evaluate(() => ui.saveSettings(JSON.stringify({ '/ui/autorun': false })));
  await until(() => !fs.existsSync(path.join(shell.dataDir, 'config/autostart/KalvetorUI.desktop')),
    'the autostart entry removed');
});

test('settings values of any text come back unchanged through saveSettings, the push and getConfig', async () => {
  const values = {
    '/t/bsol': 'a&bsol;b', '/t/bsolq': '&bsol;q', '/t/amp': 'x &amp; y &lt;', '/t/separators': 'a\u2028b\u2029c',
    '/t/quotes': `"double" 'single' \`back\``, '/t/backslash': 'C:\\dir\\ \\u0041 \\',
    '/t/script': '</script><script>alert(1)</script>', '/t/template': '${x}', '/t/lines': 'one\r\ntwo\tthree',
  };
  const read = () => page.evaluate((paths) => paths.map((p) => ui.getConfig(p)), Object.keys(values));
  // The push goes through the page's own ui.loadSettings, which a page may wrap.
  await page.evaluate((v) => {
    const load = ui.loadSettings;
    window.pushes = [];
    ui.loadSettings = (text) => { window.pushes.push(text); load(text); };
    ui.saveSettings(JSON.stringify(v));
  }, values);
  await until(async () => (await read())[0] !== '', 'the push');
  assert.deepEqual(await read(), Object.values(values));
  assert.deepEqual(await page.evaluate(() => [window.pushes.length, window.settings === window.pushes[0]]), [1, true]);
  // A later push still arrives, and a new document reads the same.
  await page.evaluate(() => ui.saveSettings(JSON.stringify({ '/t/after': 'ok' })));
  await until(() => page.evaluate(() => ui.getConfig('/t/after') === 'ok'), 'the next push');
  await page.reload();
  assert.deepEqual(await read(), Object.values(values));
});

test('saveSettings with text that is not a JSON object changes nothing and tells the page', async () => {
  const before = JSON.stringify(shell.settings());
  await page.evaluate(() => { window.lastBh = null; ui.saveSettings('[1, 2'); });
  const bh = await until(() => page.evaluate(() => window.lastBh), 'the error in the page');
  assert.equal(bh.kind, 'error');
  assert.equal(JSON.stringify(shell.settings()), before);
});

test('a receipt with no printer set up is refused in the page', async () => {
  await page.evaluate(() => { window.lastBh = null; ui.printReceipt(5, '<dokument/>'); });
  const bh = await until(() => page.evaluate(() => window.lastBh), 'the printer error in the page');
  assert.equal(bh.kind, 'error');
  assert.equal(bh.title, 'Drukarka fiskalna');
});

test('a receipt goes to the printer set up in the settings and its number comes back', async () => {
  const paper = path.join(shell.dataDir, 'paper.txt');
  const sim = await startPrinterSim(paper);
  try {
    await page.evaluate((port) => ui.saveSettings(JSON.stringify({ '/fiscal/protocol': 'Thermal', '/fiscal/port': port })),
      sim.address);
    await until(() => page.evaluate((port) => ui.getConfig('/fiscal/port') === port, sim.address), 'the settings push');
    const xml = '<dokument><table name="dk_faktury"><row><field name="id_dt">2</field>'
      + '<field name="nrdok">PA/7/2026</field></row></table>'
      + '<table name="dk_faktury_pr"><row><field name="nazwa">Mleko łaciate</field><field name="sztuk">2</field>'
      + '<field name="s_cena_brutto">3.99</field><field name="stawka_symbol">B</field></row></table></dokument>';
    await page.evaluate((x) => { window.lastReceipt = null; ui.printReceipt(7, x); }, xml);
    const receipt = await until(() => page.evaluate(() => window.lastReceipt), 'receiptPrinted', 30000);
    assert.equal(receipt.id, 7);
    assert.equal(receipt.ok, true, receipt.text);
    assert.match(receipt.text, /\S/, 'the number or -100 comes back');
    const printed = fs.readFileSync(paper, 'utf8');
    assert.match(printed, /Mleko/);
    assert.match(printed, /7[.,]98/);
  } finally {
    sim.proc.kill('SIGTERM');
  }
});

test('window.open gets its own window of the size asked, at least 1280 x 900, with a live ui', async () => {
  let popup = await openPopup('/popup.html', 'width=800,height=600');
  let seen = await popup.evaluate(() => ({ w: window.innerWidth, h: window.innerHeight }));
  assert.deepEqual(seen, { w: 1280, h: 900 });
  // Placed by no page coordinates: centred across the window that opened it.
  const middle = (p) => p.evaluate(() => window.screenX + window.innerWidth / 2);
  assert.ok(Math.abs((await middle(popup)) - (await middle(page))) <= 2);
  await popup.close();
  popup = await openPopup('/popup.html', 'width=1500,height=1000');
  seen = await until(() => popup.evaluate(() => window.innerWidth > 1280
    && { w: window.innerWidth, h: window.innerHeight, v: ui.getVersion() }), 'the requested size');
  assert.equal(seen.w, 1500);
  assert.equal(seen.h, 1000);
  assert.equal(seen.v, expectedVersion());
  // The page closing its own window closes the popup window.
  await Promise.all([popup.waitForEvent('close', { timeout: 15000 }), popup.evaluate(() => window.close())]);
});

test('two popups opened at once get a window each', async () => {
  const opened = [];
  const collect = (p) => opened.push(p);
  context.on('page', collect);
  try {
    await page.evaluate(() => { window.open('/popup.html?1', '_blank', 'width=700'); window.open('/popup.html?2', '_blank', 'width=700'); });
    await until(() => opened.length >= 2, 'two popups');
    await Promise.all(opened.map((p) => p.waitForLoadState('load')));
    const urls = opened.map((p) => new URL(p.url()).search).sort();
    assert.deepEqual(urls, ['?1', '?2']);
    const widths = await Promise.all(opened.map((p) => p.evaluate(() => window.innerWidth)));
    assert.ok(widths.every((w) => w >= 1280), `widths ${widths}`);
  } finally {
    context.off('page', collect);
    await Promise.all(opened.map((p) => p.close().catch(() => {})));
  }
});

test('frames: one of the same site sends through its top page, a foreign one gets a dead ui', async () => {
  const addFrame = (target, url) => target.evaluate((u) => new Promise((resolve) => {
    const f = document.createElement('iframe');
    f.onload = resolve;
    f.src = u;
    document.body.appendChild(f);
  }), url);
  await addFrame(page, '/popup.html?frame');
  // The main window opens no foreign frame at all (deco.mjs); a popup of
  // the service, which follows no navigation policy, does.
  const popup = await openPopup('/popup.html', 'width=900,height=700');
  await addFrame(popup, `http://localhost:${web.port}/foreign.html`);
  const own = page.frames().find((f) => f.url().endsWith('?frame'));
  const foreign = popup.frames().find((f) => f.url().includes('foreign'));
  assert.equal(await foreign.evaluate(() => ui.getVersion() + ui.getHardwareKey()), '');
  assert.equal(await foreign.evaluate(() => !!(window.qt && qt.webChannelTransport)), false);
  await popup.close();
  const mark = shell.lines.length;
  await own.evaluate(() => ui.setViewState(JSON.stringify({ showMenuButton: false })));
  await shell.waitForLine(/viewstate: menu=hidden/, 15000, mark);
  await page.evaluate(() => { document.querySelectorAll('iframe').forEach((f) => f.remove()); ui.setViewState('{}'); });
  await shell.waitForLine(/viewstate: menu=shown/, 15000, mark + 1);
});

test('a page outside the supported domains gets a dead ui and no channel, and the page cannot add its host', async () => {
  const foreign = await openPopup(`http://localhost:${web.port}/foreign.html`, 'width=900,height=700');
  const dead = await foreign.evaluate(() => ({
    keys: Object.keys(ui), version: ui.getVersion(), key: ui.getHardwareKey(), device: ui.getDeviceName(),
    config: ui.getConfig('/fiscal/port', 'COM1'), channel: typeof QWebChannel, transport: typeof window.qt,
  }));
  assert.deepEqual(dead, {
    keys: UI_MEMBERS, version: '', key: '', device: '', config: '', channel: 'undefined', transport: 'undefined',
  });

  // The service's page may name only hosts its start list supports already.
  const mark = shell.lines.length;
  await page.evaluate(() => ui.supportedDomains('localhost;pomoc.example.com;127.0.0.1'));
  await shell.waitForLine(/domains: refused localhost;pomoc\.example\.com$/, 15000, mark);
  await shell.waitForLine(/domains: 127\.0\.0\.1;127\.0\.0\.1$/, 15000, mark);
  await foreign.reload();
  assert.equal(await foreign.evaluate(() => ui.getVersion()), '');
  await foreign.close();
});

test('a page with a strict Content-Security-Policy still has a live ui', async () => {
  const strict = await openPopup('/app.html?csp', 'width=900,height=700');
  assert.equal(await strict.evaluate(() => ui.getVersion()), expectedVersion());
  const mark = shell.lines.length;
  await strict.evaluate(() => ui.setConfig('/ui/csp', 'tak'));
  await shell.waitForLine(/call: setConfig/, 15000, mark);
  await strict.close();
});

test('setViewState hides and shows the menu panel', async () => {
  const mark = shell.lines.length;
  await page.evaluate(() => ui.setViewState(JSON.stringify({ showMenuButton: false })));
  await shell.waitForLine(/viewstate: menu=hidden/, 15000, mark);
  await page.evaluate(() => ui.setViewState('{}'));
  await shell.waitForLine(/viewstate: menu=shown/, 15000, mark + 1);
});

test('fullscreen from the page toggles the window and the close button follows the view state', async () => {
  const mark = shell.lines.length;
  await page.evaluate(() => ui.setViewState(JSON.stringify({ showFullScreenCloseButton: true })));
  await shell.waitForLine(/viewstate: menu=shown close=hidden/, 15000, mark);
  await page.evaluate(() => ui.fullScreen());
  await shell.waitForLine(/fullscreen: on/, 15000, mark);
  await shell.waitForLine(/viewstate: menu=shown close=shown/, 15000, mark);
  const back = shell.lines.length;
  await page.evaluate(() => ui.fullScreen());
  await shell.waitForLine(/fullscreen: off/, 15000, back);
  await shell.waitForLine(/viewstate: menu=shown close=hidden/, 15000, back);
});

test('keys in the main window: F12 developer tools, F11 fullscreen through the page, Escape, F5', async () => {
  await page.reload();
  const mark = shell.lines.length;
  await shell.keys('F12');
  const shown = await shell.waitForLine(/devtools: \d+ of \d+/, 15000, mark);
  const [, tools, width] = /devtools: (\d+) of (\d+)/.exec(shown).map(Number);
  assert.equal(tools, Math.floor(width / 4), 'a quarter of the window');
  await shell.keys('F12');
  await shell.waitForLine(/devtools: hidden/, 15000, mark);

  // F11: the page switches, and with it the window.
  await shell.keys('F11');
  await until(() => page.evaluate(() => window.toggles === 1), 'uiToggleFullScreen in the page');
  await shell.waitForLine(/fullscreen: on/, 15000, mark);
  assert.equal(await page.evaluate(() => window.fullscreenError), null);
  await shell.keys('F11');
  await shell.waitForLine(/fullscreen: off/, 15000, mark);
  // Escape takes the shell's menu out of the page.
  assert.equal(await page.evaluate(() => !!document.getElementById('uiMenu')), true);
  await shell.keys('Escape');
  await until(() => page.evaluate(() => !document.getElementById('uiMenu')), 'the menu removed');

  await page.evaluate(() => { window.marker = 1; });
  await shell.keys('F5');
  await until(() => page.evaluate(() => document.readyState === 'complete' && window.marker === undefined).catch(() => false),
    'the reload');
});

test('sign-out asks, runs onLogOut and loads the login address', async () => {
  const mark = shell.lines.length;
  await page.evaluate(() => ui.signOut());
  await shell.waitForLine(/ask: Czy chcesz się wylogować\? -> yes/, 15000, mark);
  await page.waitForURL(shell.loginUrl, { timeout: 15000 });
  await until(() => web.requests.includes('/beacon/logout'), 'the onLogOut beacon');
  assert.equal(await page.evaluate(() => window.loginLoaded), true);
});

test('closing the shell writes the settings with the window bounds and the login address', async () => {
  const result = await shell.stop();
  assert.equal(result.code, 0, `exit ${JSON.stringify(result)}`);
  const file = shell.settings();
  assert.equal(file.ui.location, shell.loginUrl);
  for (const k of ['left', 'top', 'width', 'height', 'windowState']) assert.equal(typeof file.form[k], 'number', k);
});

// A shell of its own, started with the given settings; fn gets it and its
// first page.
async function withShell(settings, fn) {
  const own = new Shell();
  let cdp;
  try {
    cdp = await chromium.connectOverCDP(await own.start({ servicePort: web.port, settings }), { noDefaults: true, timeout: 30000 });
    const first = await until(() => cdp.contexts()[0].pages().find((p) => p.url().startsWith(base)), 'the first page');
    await first.waitForLoadState('load');
    await fn(own, first);
  } finally {
    await cdp?.close().catch(() => {});
    await own.stop();
    own.cleanup();
  }
}

test('a restart opens the saved rectangle on the desktop as a normal window, and no foreign start page', async () => {
  const settings = {
    ui: { location: `http://localhost:${web.port}/app.html` },
    form: { windowState: 1, left: 2500, top: 100, width: 900, height: 700 },
  };
  await withShell(settings, async (own, first) => {
    assert.equal(first.url(), own.loginUrl);
    // 1920 x 1080 desktop: pulled back to its right edge, the size kept.
    const seen = await first.evaluate(() => ({ x: screenX, w: innerWidth }));
    assert.deepEqual(seen, { x: 1920 - 900, w: 900 });
    assert.ok(!own.lines.some((l) => /fullscreen: on/.test(l)));
  });
});

test('with forceFullscreen the window starts in fullscreen and the page cannot leave it', async () => {
  await withShell({ ui: { forceFullscreen: true } }, async (own, first) => {
    await own.waitForLine(/fullscreen: on/);
    await first.evaluate(() => ui.fullScreen());
    await own.waitForLine(/call: fullScreen/);
    await first.evaluate(() => ui.setViewState('{}'));
    // Commands run in order: once the later one ran, the first was refused.
    await own.waitForLine(/viewstate:/);
    assert.ok(!own.lines.some((l) => /fullscreen: off/.test(l)));
  });
});
