// The shell's decoration of the service's pages, its navigation policy, its
// downloads and page printing, in the real shell on the demo service
// (demo/server.py, with Debian's jQuery). The supported domains are
// 127.0.0.1 (the demo) and kalvetor.localhost (another host of the
// service, which Chromium resolves to the loopback address); 127.0.0.2 and
// other *.localhost names are foreign sites. xdg-open is a stand-in on PATH
// that writes down what the desktop was asked to open.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startCups } from './cups.mjs';
import { Shell, addFrame, openPopup, paste, shellBin, sourceDir, until } from './shell.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const DOMAINS = '127.0.0.1;kalvetor.localhost';

let demo, foreign, relay, scratch, opened, printing, downloads, shell, browser, context, page;

// The demo service on a free loopback port.
async function startDemo() {
  const proc = spawn('python3', [path.join(sourceDir, 'demo/server.py'), '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the demo server did not start')), 10000);
    proc.stdout.once('data', (d) => { clearTimeout(timer); resolve(Number(String(d).trim())); });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error('the demo server exited with ' + code)); });
  });
  return { proc, port, base: `http://127.0.0.1:${port}` };
}

// Plain pages and redirects (/redirect?to=URL) on host: 127.0.0.2 is
// another site; on 127.0.0.1 the same server is a part of the service.
async function startSite(host) {
  const copies = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/copied') {
      copies.push(url.searchParams.get('r'));
      res.writeHead(204);
      res.end();
      return;
    }
    if (url.pathname === '/redirect') {
      res.writeHead(302, { location: url.searchParams.get('to') });
      res.end();
      return;
    }
    // ?copy=TEXT: the page copies TEXT by itself, with no click of a user,
    // and reports the outcome to /copied.
    const copy = url.searchParams.get('copy');
    const script = copy === null ? '' : `<script>window.onload = () => setTimeout(() => {
      const f = document.createElement('textarea'); f.value = ${JSON.stringify(copy)}; document.body.appendChild(f);
      f.select(); const r = document.execCommand('copy'); f.remove(); fetch('/copied?r=' + r); }, 300);</script>`;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>Strona</title><p id="site">strona</p>${script}`);
  });
  await new Promise((r) => server.listen(0, host, r));
  return { server, copies, base: `http://${host}:${server.address().port}` };
}

// A folder with an xdg-open that notes its arguments, one call a line.
function fakeDesktop(folder) {
  const bin = path.join(folder, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  const log = path.join(folder, 'opened.txt');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`, { mode: 0o755 });
  return { bin, read: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

async function openShell(own, { bin = shellBin, args = [], env = {}, settings } = {}) {
  const endpoint = await own.start({
    servicePort: demo.port, bin, settings, args: ['--domain', DOMAINS, ...args],
    env: { PATH: `${opened.bin}:${process.env.PATH}`, ...env },
  });
  const cdp = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  const ctx = cdp.contexts()[0];
  const first = await until(() => ctx.pages().find((p) => p.url().startsWith(demo.base)), 'the first page');
  await first.waitForLoadState('load');
  return { cdp, ctx, first };
}

before(async () => {
  demo = await startDemo();
  foreign = await startSite('127.0.0.2');
  relay = await startSite('127.0.0.1');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-deco-'));
  opened = fakeDesktop(scratch);
  // The print dialog is answered with a CUPS queue where the daemon can run
  // here, else with a PDF file: the same way through the shell either way.
  const cups = await startCups(scratch);
  printing = cups.queue ? { cups, target: cups.queue, env: cups.env }
    : { reason: cups.reason, target: path.join(scratch, 'printed.pdf'), env: {} };
  downloads = path.join(scratch, 'downloads');
  shell = new Shell();
  ({ cdp: browser, ctx: context, first: page } = await openShell(shell,
    { args: ['--auto-print', printing.target, '--download-folder', downloads], env: printing.env }));
  await page.goto(`${demo.base}/app.html`);
  await page.waitForFunction(() => !!window.kalvetorUiDecoration);
});

after(async () => {
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  await printing?.cups?.stop();
  demo?.proc.kill('SIGTERM');
  foreign?.server.close();
  relay?.server.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// What the decoration left in the document: the shell's style sheet, its
// script, and how often each went in.
function decorated(target) {
  return target.evaluate(() => ({
    styles: [...document.querySelectorAll('head style')].filter((s) => s.textContent.includes('#uiMenu')).length,
    script: !!window.kalvetorUiDecoration,
  }));
}

function decorations(from) {
  return shell.lines.slice(from).filter((l) => /^\[shell\] decoration: /.test(l));
}

function xclick(...args) {
  const r = spawnSync('python3', [path.join(here, 'xpointer.py'), ...args.map(String)],
    { env: { ...process.env, DISPLAY: shell.display }, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

test('every load of the service is decorated: the first, a reload and a same-site navigation', async () => {
  let mark = shell.lines.length;
  await page.reload();
  await until(() => decorations(mark).length === 1, 'the decoration after the reload');
  assert.deepEqual(await decorated(page), { styles: 1, script: true });
  mark = shell.lines.length;
  await page.click('text=Faktura A4 (wydruk)');
  await page.waitForURL(/invoice\.html$/);
  await until(() => decorations(mark).length === 1, 'the decoration after the navigation');
  assert.deepEqual(await decorated(page), { styles: 1, script: true });
  // The shell's own top bar is shown, so the page gets none.
  assert.equal(await page.evaluate(() => !!document.getElementById('uiBar')), false);
  await page.goto(`${demo.base}/app.html`);
  await until(() => page.evaluate(() => !!window.kalvetorUiDecoration), 'the decoration back on the sales page');
});

test('one click on the menu title opens the menu, a second closes it, and Escape takes it away', async () => {
  const menu = () => page.evaluate(() => document.querySelectorAll('#uiMenu').length);
  assert.equal(await menu(), 0);
  // The title "KALVETOR UI" sits right of the 50-pixel menu icon in the
  // window's top bar.
  let mark = shell.lines.length;
  xclick('Kalvetor UI V', 150, 25);
  await shell.waitForLine(/menu: toggled/, 15000, mark);
  await until(async () => (await menu()) === 1, 'the menu');
  // Whatever else was queued by that click has run by the time this runs.
  await page.evaluate(() => ui.setViewState('{}'));
  await shell.waitForLine(/viewstate:/, 15000, mark);
  assert.equal(shell.lines.slice(mark).filter((l) => /menu: toggled/.test(l)).length, 1, 'one toggle for one click');
  assert.equal(await menu(), 1);
  assert.deepEqual(await page.$$eval('#uiMenu [data-ui-action]', (b) => b.map((e) => e.getAttribute('data-ui-action'))),
    ['settings', 'printTestReceipt', 'printDailyReport', 'fullScreen', 'update', 'signOut', 'closeMenu']);

  mark = shell.lines.length;
  xclick('Kalvetor UI V', 150, 25);
  await shell.waitForLine(/menu: toggled/, 15000, mark);
  await until(async () => (await menu()) === 0, 'the menu closed');

  // The page's own call, then Escape.
  await page.evaluate(() => ui.toogleMenu());
  await until(async () => (await menu()) === 1, 'the menu from the page');
  await shell.keys('Escape');
  await until(async () => (await menu()) === 0, 'the menu removed by Escape');
});

test('the settings dialog shows and saves the printer: settings.json and the page\'s copy follow', async () => {
  await page.evaluate(() => ui.toogleMenu());
  await page.click('#uiMenu [data-ui-action=settings]');
  await page.waitForSelector('#printMake #uiSettings');
  assert.equal(await page.evaluate(() => !!document.getElementById('uiMenu')), false, 'the menu closes');
  const protocols = await page.$$eval('#uiSettingsProtocol option', (o) => o.map((e) => e.value).filter(Boolean));
  assert.deepEqual(protocols, ['Thermal', 'Posnet', 'Novitus XML', 'Elzab', 'Farex', 'Emar']);
  await page.selectOption('#uiSettingsProtocol', 'Posnet');
  await page.selectOption('#uiSettingsPort', { label: 'Drukarka sieciowa (host:port)' });
  // A bad address stays in the dialog with a note.
  await page.fill('#uiSettingsAddress', 'drukarka bez portu');
  await page.click('#uiSettings button[type=submit]');
  assert.match(await page.textContent('#uiSettingsError'), /host:port/);
  await page.fill('#uiSettingsAddress', '127.0.0.1:9101');
  await page.click('#uiSettings button[type=submit]');
  await page.waitForSelector('#printMake', { state: 'detached' });
  await until(() => shell.settings().fiscal?.port === '127.0.0.1:9101', 'settings.json');
  assert.equal(shell.settings().fiscal.protocol, 'Posnet');
  await until(() => page.evaluate(() => ui.getConfig('/fiscal/port') === '127.0.0.1:9101'), 'the page\'s copy');
  // The demo's own settings panel shows the pushed settings.
  await until(async () => /Protokół: Posnet\s+Port: 127\.0\.0\.1:9101/.test(await page.textContent('#station')),
    'the demo\'s panel');

  // Opened again, the dialog shows what was saved.
  await page.evaluate(() => ui.settings());
  await page.waitForSelector('#printMake #uiSettings');
  await until(() => page.evaluate(() => document.getElementById('uiSettingsProtocol').value === 'Posnet'), 'the saved protocol');
  assert.equal(await page.inputValue('#uiSettingsAddress'), '127.0.0.1:9101');
  assert.equal(await page.isVisible('#uiSettingsAddress'), true);
  await page.click('#uiSettings [data-ui-action=closeDialog]');
  await page.waitForSelector('#printMake', { state: 'detached' });
});

test('files with an apostrophe, a backtick, "${" and a // comment still decorate; a missing file leaves the page usable', async () => {
  const folder = path.join(scratch, 'fixture');
  const ui = path.join(folder, 'ui');
  fs.mkdirSync(ui, { recursive: true });
  const bin = path.join(folder, 'Kalvetor_UI');
  try { fs.linkSync(shellBin, bin); } catch { fs.copyFileSync(shellBin, bin); fs.chmodSync(bin, 0o755); }
  for (const f of fs.readdirSync(path.join(sourceDir, 'ui'))) fs.copyFileSync(path.join(sourceDir, 'ui', f), path.join(ui, f));
  fs.writeFileSync(path.join(ui, 'style.css'), "body::after { content: 'it`s ${x}'; }\r\n#uiMenu\t{ color: rgb(1, 2, 3); }\n");
  fs.writeFileSync(path.join(ui, 'script.js'), [
    '// a line comment: the next line still runs',
    "window.fixture = { quote: 'it\\'s', tick: `${1 + 1}`, back: \"`\" };",
    '/* </script> in a comment */ window.fixtureEnd = true; // the end',
  ].join('\r\n'));
  fs.writeFileSync(path.join(ui, 'menu.html'), "<div id=\"uiMenu\">\r\n\t<b>Don't ${panic}</b> `here`</div>");
  fs.writeFileSync(path.join(ui, 'settings.html'), "<p id=\"fixtureSettings\">Ustawienia 'drukarki' `${x}`</p>");

  const own = new Shell();
  const s = await openShell(own, { bin });
  try {
    await s.first.goto(`${demo.base}/app.html`);
    await until(() => s.first.evaluate(() => window.fixtureEnd === true), 'the fixture script');
    assert.deepEqual(await s.first.evaluate(() => window.fixture), { quote: "it's", tick: '2', back: '`' });
    assert.equal(await s.first.evaluate(() => getComputedStyle(document.body, '::after').content), '"it`s ${x}"');
    await s.first.evaluate(() => ui.toogleMenu());
    await until(() => s.first.evaluate(() => document.querySelector('#uiMenu b')?.textContent), 'the fixture menu');
    assert.equal(await s.first.evaluate(() => document.getElementById('uiMenu').textContent), "Don't ${panic} `here`");
    await s.first.evaluate(() => ui.settings());
    await until(() => s.first.evaluate(() => document.getElementById('fixtureSettings')?.textContent), 'the fixture dialog');
    assert.equal(await s.first.textContent('#fixtureSettings'), "Ustawienia 'drukarki' `${x}`");

    // Read at every use: without script.js the next load keeps its style,
    // logs one line, and the page and its ui still work.
    fs.rmSync(path.join(ui, 'script.js'));
    const mark = own.lines.length;
    await s.first.reload();
    const line = await own.waitForLine(/^\[shell\] decoration: .*script\.js/, 15000, mark);
    assert.match(line, /Nie można odczytać pliku/);
    assert.equal(own.lines.slice(mark).filter((l) => /^\[shell\] decoration:/.test(l)).length, 1);
    assert.equal(await s.first.evaluate(() => window.fixtureEnd), undefined);
    assert.equal(await s.first.evaluate(() => getComputedStyle(document.body, '::after').content), '"it`s ${x}"');
    await s.first.evaluate(() => ui.setViewState('{}'));
    await own.waitForLine(/viewstate:/, 15000, mark);
    // A missing menu file is told in the page, and nothing else changes.
    fs.rmSync(path.join(ui, 'menu.html'));
    await s.first.evaluate(() => { window.lastBh = null; ui.toogleMenu(); });
    await own.waitForLine(/error: toogleMenu: Nie można odczytać pliku .*menu\.html/, 15000, mark);
  } finally {
    await s.cdp.close().catch(() => {});
    await own.stop();
    own.cleanup();
  }
});

test('a link to another site: the page stays, the question names the address and Yes reaches the system browser', async () => {
  const before = page.url();
  const mark = shell.lines.length;
  // The click starts a navigation that never happens: nothing to wait for.
  await page.click('text=Kasy rejestrujące', { noWaitAfter: true });
  await shell.waitForLine(/navigation: refused https:\/\/www\.podatki\.gov\.pl\//, 15000, mark);
  // The server comes first, on a line of its own; the address follows.
  await shell.waitForLine(/ask: Serwer: www\.podatki\.gov\.pl$/, 15000, mark);
  await shell.waitForLine(/^Otworzyć adres https:\/\/www\.podatki\.gov\.pl\/ w przeglądarce systemowej\? -> yes$/, 15000, mark);
  await until(() => opened.read().includes('https://www.podatki.gov.pl/'), 'xdg-open with the address');
  assert.equal(page.url(), before);
  assert.equal(await page.evaluate(() => document.title), 'Kalvetor - Sprzedaż');

  // An address that starts like the shop's own host names the host that
  // would really be opened.
  const disguised = `http://127.0.0.1@127.0.0.2:${foreign.server.address().port}/faktura`;
  const again = shell.lines.length;
  await page.evaluate((u) => { setTimeout(() => { location.href = u; }, 0); }, disguised);
  await shell.waitForLine(new RegExp(`ask: Serwer: 127\\.0\\.0\\.2:${foreign.server.address().port}$`), 15000, again);
  await until(() => opened.read().some((u) => u.includes('127.0.0.2')), 'xdg-open with the disguised address');
  assert.equal(page.url(), before);
});

test('the main window opens only the service\'s hosts, by whole labels and after redirects too', async () => {
  const port = demo.port;
  const redirect = (to) => `${relay.base}/redirect?to=${encodeURIComponent(to)}`;
  const cases = [
    { go: `http://evil.localhost:${port}/app.html?kalvetor.localhost` },
    { go: `http://evilkalvetor.localhost:${port}/app.html` },
    { go: `http://127.0.0.2:${port}/app.html?127.0.0.1` },
    { go: redirect(`${foreign.base}/landing`), refused: `${foreign.base}/landing` },
    // Never offered to the system's browser: Chromium itself stops a web
    // page's way to a file, and a redirect there ends on its error page.
    { go: 'file:///etc/hostname', asked: false },
    { go: redirect('file:///etc/hostname'), asked: false, errorPage: true },
    { go: `http://app.kalvetor.localhost:${port}/app.html`, allowed: true },
  ];
  for (const c of cases) {
    await page.goto(`${demo.base}/app.html`);
    await page.waitForFunction(() => !!window.kalvetorUiDecoration);
    const mark = shell.lines.length;
    await page.evaluate((u) => { setTimeout(() => { location.href = u; }, 0); }, c.go);
    if (c.allowed) {
      await page.waitForURL(c.go, { timeout: 15000 });
      await until(() => page.evaluate(() => !!window.kalvetorUiDecoration), `the decoration of ${c.go}`);
      continue;
    }
    if (c.asked !== false) {
      const refused = (c.refused || c.go).replace(/[.?*+^$()|[\]\\]/g, '\\$&');
      await shell.waitForLine(new RegExp(`navigation: refused ${refused}`), 15000, mark);
      await shell.waitForLine(/ask: Serwer: /, 15000, mark);
    }
    if (c.errorPage) {
      await until(() => page.url().startsWith('chrome-error:'), 'the error page');
      await page.waitForLoadState('load');
      assert.ok(!shell.lines.slice(mark).some((l) => /ask:|open-url:/.test(l)), `nothing offered for ${c.go}`);
      continue;
    }
    // Whatever the shell queued for this address has run once this has.
    await page.evaluate(() => ui.setViewState('{}'));
    await shell.waitForLine(/viewstate:/, 15000, mark);
    assert.equal(new URL(page.url()).host, `127.0.0.1:${port}`, c.go);
    if (c.asked === false) assert.ok(!shell.lines.slice(mark).some((l) => /ask:/.test(l)), `no question for ${c.go}`);
  }
  // A javascript: link runs in the page and opens nothing.
  await page.evaluate(() => {
    const a = document.createElement('a');
    a.href = 'javascript:window.ranLink = 1';
    a.textContent = 'js';
    document.body.appendChild(a);
    a.click();
  });
  await until(() => page.evaluate(() => window.ranLink === 1), 'the javascript: link');
  assert.deepEqual(opened.read().filter((u) => /^(file|javascript):/i.test(u)), [], 'only web addresses reached the desktop');
});

test('the page\'s sentinel "about:invalid" brings back the remembered page', async () => {
  await page.goto(`${demo.base}/invoice.html`);
  const remembered = shell.settings().ui?.location || (await until(() => shell.lines.find((l) => /start:/.test(l)), 'start'));
  const mark = shell.lines.length;
  await page.evaluate(() => { setTimeout(() => { location.href = 'about:invalid'; }, 0); });
  const line = await shell.waitForLine(/page: about:blank#blocked -> /, 15000, mark);
  const target = line.split(' -> ')[1];
  assert.equal(target, remembered);
  await page.waitForURL(target, { timeout: 15000 });
});

test('a frame of another host of the service reaches the shell through its top page', async () => {
  await page.goto(`${demo.base}/app.html`);
  await page.waitForFunction(() => !!window.kalvetorUiDecoration);
  const src = `http://pay.kalvetor.localhost:${demo.port}/popup.html?pay`;
  await addFrame(page, src);
  const frame = page.frames().find((f) => f.url() === src);
  assert.equal(await frame.evaluate(() => ui.getVersion()), await page.evaluate(() => ui.getVersion()));
  const mark = shell.lines.length;
  await frame.evaluate(() => ui.setViewState(JSON.stringify({ showMenuButton: false })));
  await shell.waitForLine(/viewstate: menu=hidden/, 15000, mark);
  await page.evaluate(() => ui.setViewState('{}'));
  await shell.waitForLine(/viewstate: menu=shown/, 15000, mark);
  await page.evaluate(() => document.querySelectorAll('iframe').forEach((f) => f.remove()));
});

test('a popup that went to another site hears nothing from the shell', async () => {
  const popup = await openPopup(context, page, `${demo.base}/popup.html`);
  const heard = [];
  popup.on('console', (m) => heard.push(`${new URL(popup.url()).host} ${m.text()}`));
  // The shell's line at each load end of a popup reaches the service's page...
  await popup.reload();
  await until(() => heard.some((h) => h === `127.0.0.1:${demo.port} ChromiumLoadEnd`), 'the line in the service\'s popup');
  const mark = shell.lines.length;
  await popup.evaluate((u) => { location.href = u; }, `${foreign.base}/elsewhere`);
  await popup.waitForURL(`${foreign.base}/elsewhere`);
  await shell.waitForLine(new RegExp(`script: withheld from ${foreign.base.replace(/\./g, '\\.')}/elsewhere`), 15000, mark);
  await popup.reload();
  await shell.waitForLine(/script: withheld from/, 15000, shell.lines.length - 1);
  assert.deepEqual(heard.filter((h) => h.startsWith('127.0.0.2')), [], 'the other site heard nothing');
  await popup.close();
});

// Each page copies by itself once loaded and reports how it went to its
// site. The test does not touch the popup before that: every call of the
// driver into a page counts as a user's click there, and a page may always
// copy on a click.
const copiedInPopup = async (site, text) => {
  const before = site.copies.length;
  const popup = await openPopup(context, page, `${site.base}/copy?copy=${encodeURIComponent(text)}`);
  await until(() => site.copies.length > before, 'the copy');
  return { popup, copied: site.copies[before] };
};

test('only the service\'s pages use the clipboard from JavaScript', async () => {
  const secret = `kalvetor-${Date.now()}`;
  const own = await copiedInPopup(relay, secret);
  assert.equal(own.copied, 'true', 'a page of the service copies');
  assert.deepEqual(await paste(own.popup), { ok: true, text: secret }, 'and pastes');
  await own.popup.close();

  const other = await copiedInPopup(foreign, 'podmienione konto');
  assert.equal(other.copied, 'false', 'another site cannot write the clipboard');
  assert.deepEqual(await paste(other.popup), { ok: false, text: '' }, 'nor read it');
  const read = await other.popup.evaluate(() => navigator.clipboard.readText().then((t) => `read ${t}`, (e) => `refused ${e.name}`));
  assert.match(read, /^refused /);
  await other.popup.close();
  assert.deepEqual(await paste(page), { ok: true, text: secret }, 'the clipboard holds what the service put there');
});

test('window.print() on the invoice view prints the invoice: the printed PDF holds its number and total', async (t) => {
  if (printing.reason) t.diagnostic(`no CUPS queue (${printing.reason}): printing into ${printing.target}`);
  await page.goto(`${demo.base}/invoice.html`);
  const job = `FV-${process.pid}-${Date.now()}`;
  await page.evaluate((j) => { document.title = `Faktura ${j}`; }, job);
  const mark = shell.lines.length;
  await page.click('#print', { noWaitAfter: true });
  await shell.waitForLine(new RegExp(`print: dialog answered: ${printing.target.replace(/[.]/g, '\\.')}`), 15000, mark);
  await shell.waitForLine(/print: printed \d+ bytes to /, 60000, mark);
  const file = printing.cups ? await until(() => printing.cups.output(job), 'the PDF of the CUPS queue', 60000)
    : printing.target;
  // cups-pdf writes the file and then hands it over: read it once it parses.
  const text = await until(() => {
    const r = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    return r.status === 0 && r.stdout.includes('Faktura') && r.stdout;
  }, 'the text of the printed PDF', 30000);
  if (printing.cups) printing.cups.clean(file);
  assert.match(text, /Faktura VAT FV\/12\/2026/);
  // CUPS's way through PostScript may lose a letter of a font the page
  // uses little ("ł"); the digits come through.
  assert.match(text, /Razem do zap\S{1,2}aty: 192,97 z/);
  assert.doesNotMatch(text, /Drukuj \(A4\)|Sprzedaż/, 'the page\'s print style leaves out its buttons and menus');
});

// The download lines of the shell from mark on: where the file goes, the
// progress window, and how the download ended.
// A click on a link to url, as a user's: a page may start one download
// by itself, a user as many as they like.
async function download(target, url, attributes = '') {
  await target.evaluate(([u, a]) => {
    document.getElementById('e2eDownload')?.remove();
    document.body.insertAdjacentHTML('afterbegin', `<a id="e2eDownload" href="${u}" ${a}>pobierz</a>`);
  }, [url, attributes]);
  await target.click('#e2eDownload', { noWaitAfter: true });
}

async function downloaded(own, mark, ending = 'complete') {
  const saving = await own.waitForLine(/download: saving .* to /, 15000, mark);
  const file = saving.split(' to ').pop();
  const end = await own.waitForLine(new RegExp(`download: ${ending}`), 60000, mark);
  return { file, end, progress: own.lines.slice(mark).find((l) => /download: progress shown/.test(l)) };
}

test('a download with and without a size: the progress window, the shell still at work, then the file and the question', async () => {
  await page.goto(`${demo.base}/app.html`);
  const cases = [
    { url: '/download/cennik.csv?kb=512&pace=40', size: /size \d+$/, sized: true },
    { url: '/download/raport.csv?stream&kb=512&pace=40', size: /size unknown$/ },
  ];
  for (const c of cases) {
    const mark = shell.lines.length;
    await download(page, c.url);
    await shell.waitForLine(/download: progress shown/, 15000, mark);
    // While the file arrives the window runs the page's commands.
    await page.evaluate(() => ui.setViewState('{}'));
    await shell.waitForLine(/viewstate:/, 15000, mark);
    const { file, progress } = await downloaded(shell, mark);
    assert.ok(shell.lines.slice(mark).findIndex((l) => /viewstate:/.test(l))
      < shell.lines.slice(mark).findIndex((l) => /download: complete/.test(l)), `${c.url}: the shell answered during the download`);
    assert.match(progress, c.size);
    // Without a size the bar stands still at 0 of 100; with one it counts.
    assert.match(progress, /bar 0-100,/);
    assert.ok(Number(progress.match(/shown (\d+)x/)[1]) >= 600, 'the progress window is at least 600 pixels wide');
    assert.equal(path.dirname(file), downloads);
    const bytes = fs.readFileSync(file);
    assert.ok(bytes.toString('utf8').startsWith('symbol;nazwa;') && bytes.length >= 512 * 1024, `${c.url}: the whole file`);
    if (c.sized) assert.equal(`size ${bytes.length}`, progress.match(/size \d+/)[0]);
    await shell.waitForLine(/ask: Otworzyć pobrany plik\? -> yes/, 15000, mark);
    await until(() => opened.read().includes(`file://${file}`), 'the file handed to the desktop');
    assert.equal(new URL(page.url()).pathname, '/app.html', 'the page stays');
  }
  // The same address again: a file of its own beside the first.
  const mark = shell.lines.length;
  await download(page, cases[0].url);
  assert.equal(path.basename((await downloaded(shell, mark)).file), 'cennik (1).csv');
});

test('a download from an address that names no file is saved as DownloadedFile', async () => {
  const mark = shell.lines.length;
  await download(page, '/download/?kb=1');
  const { file } = await downloaded(shell, mark);
  assert.equal(path.basename(file), 'DownloadedFile');
  assert.ok(fs.readFileSync(file, 'utf8').startsWith('symbol;nazwa;'));
  await shell.waitForLine(/ask: Otworzyć pobrany plik\? -> yes/, 15000, mark);
});

test('an error page of the service (HTTP 404) is decorated and its menu works; ui.update() alone asks nothing', async () => {
  await page.goto(`${demo.base}/app.html`);
  await page.waitForFunction(() => !!window.kalvetorUiDecoration);
  let mark = shell.lines.length;
  await page.evaluate(() => ui.update());
  await page.evaluate(() => ui.setViewState('{}'));
  await shell.waitForLine(/viewstate:/, 15000, mark);
  assert.deepEqual(shell.lines.slice(mark).filter((l) => /ask:|update:/.test(l)), [], 'no question, no download');

  // A server that cannot be found, as with the network down.
  await page.evaluate(() => ui.setConfig('/update/host', 'aktualizacje.invalid'));
  mark = shell.lines.length;
  const response = await page.goto(`${demo.base}/nie-ma-takiej-strony.html`);
  assert.equal(response.status(), 404);
  await until(() => decorations(mark).length === 1, 'the decoration of the error page');
  assert.deepEqual(await decorated(page), { styles: 1, script: true });
  // The menu of the window's top bar, and a button of it.
  xclick('Kalvetor UI V', 150, 25);
  await page.waitForSelector('#uiMenu [data-ui-action=update]');
  await page.click('#uiMenu [data-ui-action=update]');
  await shell.waitForLine(/ask: Po pobraniu aktualizacji .* -> yes/, 15000, mark);
  const told = await shell.waitForLine(/inform: Nie udało się pobrać aktualizacji/, 60000, mark);
  const [sentence] = told.split(' (');
  assert.match(sentence, /sprawdź połączenie z internetem/);
  assert.doesNotMatch(sentence, /not found|error|network|unreachable/i);
  await page.goto(`${demo.base}/app.html`);
});

test('the save dialog of a download and the print dialog speak Polish', async () => {
  const own = new Shell();
  const s = await openShell(own);
  // The labels and buttons of Qt's own dialogs, as the shell read them.
  const texts = async (title, mark) => (await own.waitForLine(new RegExp(`dialog: ${title}: `), 30000, mark))
    .split(`dialog: ${title}: `)[1];
  try {
    await s.first.goto(`${demo.base}/app.html`);
    let mark = own.lines.length;
    await download(s.first, '/download/cennik.csv?kb=1');
    const save = await texts('Zapisz pobrany plik', mark);
    for (const label of ['Szukaj w:', 'Nazwa pliku:', 'Zachowaj', 'Anuluj']) assert.ok(save.split(' | ').includes(label), `${label} in ${save}`);
    assert.doesNotMatch(save, /Look in|File name|Cancel|\bSave\b/);
    await own.xkeys('Zapisz pobrany plik', 'Escape');
    await own.waitForLine(/download: not saved/, 15000, mark);

    mark = own.lines.length;
    await s.first.evaluate(() => { setTimeout(() => window.print(), 0); });
    const print = await texts('Drukowanie', mark);
    for (const label of ['Nazwa:', 'Właściwości', 'Zapisz do pliku PDF', 'Wydrukuj', 'Anuluj']) {
      assert.ok(print.split(' | ').includes(label), `${label} in ${print}`);
    }
    assert.doesNotMatch(print, /Name:|Properties|Print to File|Cancel/);
    await own.xkeys('Drukowanie', 'Escape');
    await own.waitForLine(/print: cancelled/, 15000, mark);
  } finally {
    await s.cdp.close().catch(() => {});
    await own.stop();
    own.cleanup();
  }
});

test('a download cancelled with the cross or cut off by the network leaves no part of the file', async () => {
  const failed = async (url, ending, act) => {
    const mark = shell.lines.length;
    await download(page, url);
    const shown = await shell.waitForLine(/download: progress shown/, 15000, mark);
    await act?.(Number(shown.match(/shown (\d+)x/)[1]));
    const { file } = await downloaded(shell, mark, ending);
    assert.deepEqual(fs.readdirSync(downloads).filter((f) => f.startsWith(path.basename(file, '.csv'))), [], url);
    return mark;
  };
  // The cross is the 25-pixel button in the window's top right corner.
  await failed('/download/archiwum.csv?kb=6144&pace=30', 'cancelled', (width) => xclick('Trwa pobieranie', width - 12, 12));
  const mark = await failed('/download/przerwany.csv?kb=1024&pace=30&drop', 'failed');
  const told = await shell.waitForLine(/inform: Nie udało się pobrać pliku przerwany\.csv/, 15000, mark);
  // What the cashier reads is Polish; the browser's own reason may follow
  // in parentheses.
  const [sentence] = told.split(' (');
  assert.match(sentence, /przerwany\.csv\. Połączenie zostało przerwane: sprawdź połączenie z internetem/);
  assert.doesNotMatch(sentence, /network|failure|failed|error|interrupted/i);
  assert.ok(!shell.lines.slice(mark).some((l) => /Otworzyć pobrany plik/.test(l)), 'no offer to open a part');
});

test('a popup opened for a download closes when it ends; No leaves the file unopened', async () => {
  const own = new Shell();
  const folder = path.join(scratch, 'popup-downloads');
  const s = await openShell(own, { args: ['--auto-answer', 'no', '--download-folder', folder] });
  try {
    await s.first.goto(`${demo.base}/app.html`);
    const mark = own.lines.length;
    const [popup] = await Promise.all([
      s.ctx.waitForEvent('page', { timeout: 15000 }),
      download(s.first, '/download/archiwum.csv?kb=512&pace=20', 'target="_blank"'),
    ]);
    const { file } = await downloaded(own, mark);
    await own.waitForLine(/ask: Otworzyć pobrany plik\? -> no/, 15000, mark);
    await until(() => popup.isClosed(), 'the popup closed');
    assert.ok(fs.statSync(file).size >= 512 * 1024, 'the file stays');
    assert.ok(!opened.read().includes(`file://${file}`), 'and is not opened');
  } finally {
    await s.cdp.close().catch(() => {});
    await own.stop();
    own.cleanup();
  }
});
