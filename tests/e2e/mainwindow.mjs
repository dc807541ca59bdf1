// The main window stays the service's own. The service runs on 127.0.0.1,
// another site on 127.0.0.2: a popup of that site (takeover.html) sends the
// service's window elsewhere and writes a password form into whatever it
// shows, and a frame of it inside the service's popup goes for the
// clipboard, all with no click. Remote debugging opens only where the
// shell's own option says.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, addFrame, expectedVersion, freePort, openPopup, paste, startServer, until } from './shell.mjs';

let web, foreign, shell, browser, context, page;

before(async () => {
  web = await startServer();
  foreign = await startServer({ host: '127.0.0.2' });
  shell = new Shell();
  // No is the answer to "open in the system's browser?".
  const endpoint = await shell.start({ servicePort: web.port, args: ['--auto-answer', 'no'] });
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  context = browser.contexts()[0];
  page = await until(() => context.pages().find((p) => p.url().endsWith('/login')), 'the login page');
  await page.goto(`${web.base}/app.html`);
});

after(async () => {
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  web?.server.close();
  foreign?.server.close();
});

const APP = () => `${web.base}/app.html`;

// The service's page alone, with a mark that a reload would lose.
async function freshServicePage() {
  for (const p of context.pages()) if (p !== page) await p.close().catch(() => {});
  await page.goto(APP());
  await page.evaluate(() => { window.untouched = true; });
}

// The main window shows the service's page with a live ui (once it has come
// back, if it had to); whether it is the same document is the answer.
async function serviceShown() {
  return until(async () => {
    try {
      if (page.url() !== APP()) return false;
      const seen = await page.evaluate(() => ({ version: ui.getVersion(), untouched: window.untouched === true }));
      return seen.version === expectedVersion() && seen;
    } catch {
      return false; // a document on its way
    }
  }, 'the service\'s page with a live ui', 20000);
}

async function takeoverReport(where, from) {
  const beacon = await until(() => foreign.beacons.slice(from).find((b) => b.path === '/beacon/takeover'
    && JSON.parse(b.body).where === where), `the report of ${where}`, 20000);
  return JSON.parse(beacon.body);
}

function linesSince(mark, re) {
  return shell.lines.slice(mark).filter((l) => re.test(l));
}

test('a popup of another site cannot send the main window elsewhere nor put a document of its own into it', async () => {
  const cases = [
    // Chromium commits these without a request the shell could refuse:
    // the window hides them and brings the service's page back.
    { to: 'about:blank', undone: true },
    { to: 'about:srcdoc', undone: true },
    { to: 'about:invalid', undone: true },
    // Refused before anything is shown: by Chromium or by the shell.
    { to: 'data:text/html,<input type="password">' },
    { to: 'javascript:document.title="przejęte"' },
    { to: 'blob', refused: /navigation: refused blob:http:\/\/127\.0\.0\.2:/ },
    { to: `${web.base}/app.html?taken`, refused: /navigation: refused .*app\.html\?taken started by http:\/\/127\.0\.0\.2:/ },
    { to: `${foreign.base}/foreign.html`, refused: /navigation: refused http:\/\/127\.0\.0\.2:\d+\/foreign\.html$/ },
  ];
  for (const c of cases) {
    await freshServicePage();
    const mark = shell.lines.length;
    const from = foreign.beacons.length;
    await openPopup(context, page, `${foreign.base}/takeover.html?to=${encodeURIComponent(c.to)}`);
    const out = await takeoverReport(c.to, from);
    const seen = await serviceShown();
    // The view is shown in the end, whatever was hidden on the way.
    const cover = linesSince(mark, /\] cover: /);
    if (cover.length) assert.match(cover.at(-1), /cover: shown for http:\/\/127\.0\.0\.1:\d+\/app\.html$/, c.to);
    if (c.undone) {
      // Whatever the other site wrote went into a document nobody saw:
      // hidden from its start until the service's page was back.
      assert.match(cover[0] ?? '', /cover: hidden for about:/, `${c.to}: ${cover.join(' | ')}`);
    } else {
      assert.equal(seen.untouched, true, `${c.to}: the same document of the service`);
      assert.equal(out.wrote, 0, `${c.to}: nothing written into the service's page`);
    }
    if (c.refused) await shell.waitForLine(c.refused, 15000, mark);
    assert.deepEqual(linesSince(mark, /\] ask: /), [], `${c.to}: no question`);
  }
});

test('the page\'s own blank document is undone too, while its own way elsewhere is still offered', async () => {
  await freshServicePage();
  let mark = shell.lines.length;
  await page.evaluate(() => { setTimeout(() => { location = 'about:blank'; }, 0); });
  await shell.waitForLine(/cover: about:blank -> http:\/\/127\.0\.0\.1:\d+\/app\.html$/, 15000, mark);
  await serviceShown();

  await freshServicePage();
  mark = shell.lines.length;
  await page.evaluate((u) => { setTimeout(() => { location = u; }, 0); }, `${foreign.base}/foreign.html`);
  // The question names the server first, then the address (two lines).
  await shell.waitForLine(/ask: Serwer: 127\.0\.0\.2:\d+$/, 15000, mark);
  await shell.waitForLine(/^Otworzyć adres http:\/\/127\.0\.0\.2:\d+\/foreign\.html w przeglądarce systemowej\? -> no$/, 15000, mark);
  assert.equal((await serviceShown()).untouched, true);
});

test('a frame of another site in the service\'s popup neither reads nor changes the clipboard', async () => {
  await freshServicePage();
  const secret = `kalvetor-${Date.now()}`;
  const copy = (target, text) => target.evaluate((t) => {
    const field = document.createElement('textarea');
    field.value = t;
    document.body.appendChild(field);
    field.select();
    const ok = document.execCommand('copy');
    field.remove();
    return ok;
  }, text);
  const popup = await openPopup(context, page, `${web.base}/popup.html`);
  assert.equal(await copy(popup, secret), true, 'the service\'s popup copies');
  assert.deepEqual(await paste(popup), { ok: true, text: secret }, 'and pastes');

  const from = foreign.beacons.length;
  await addFrame(popup, `${foreign.base}/takeover.html?clipboard=${encodeURIComponent('podmienione konto')}`);
  const out = await takeoverReport('clipboard', from);
  assert.deepEqual({ pasted: out.pasted, text: out.text, copied: out.copied }, { pasted: false, text: '', copied: false });

  // The main window's page still has its clipboard, unchanged.
  assert.deepEqual(await paste(page), { ok: true, text: secret });
  assert.equal(await copy(page, `${secret}-2`), true);
  assert.deepEqual(await paste(page), { ok: true, text: `${secret}-2` });
  await popup.close();
});

// The shell's listening TCP sockets, as "address:port".
function listening(pid) {
  const r = spawnSync('ss', ['-ltnpH'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.split('\n').filter((l) => l.includes(`pid=${pid},`)).map((l) => l.trim().split(/\s+/)[3]).sort();
}

test('remote debugging listens only on 127.0.0.1 and only with the shell\'s own option', async () => {
  const env = {
    QTWEBENGINE_REMOTE_DEBUGGING: `0.0.0.0:${await freePort()}`,
    QTWEBENGINE_CHROMIUM_FLAGS: `--remote-debugging-port=${await freePort()} --remote-debugging-address=0.0.0.0`,
  };
  for (const debug of [false, true]) {
    const own = new Shell();
    try {
      await own.start({ servicePort: web.port, env, debug });
      await own.waitForLine(/caption: .*Logowanie$/, 30000);
      assert.deepEqual(listening(own.proc.pid), debug ? [`127.0.0.1:${own.debugPort}`] : [], `debug ${debug}`);
      for (const said of [/runtime: dropped the Chromium switch --remote-debugging-port=\d+$/,
        /runtime: dropped the Chromium switch --remote-debugging-address=0\.0\.0\.0$/,
        /runtime: ignored QTWEBENGINE_REMOTE_DEBUGGING=0\.0\.0\.0:\d+ /]) {
        assert.ok(own.lines.some((l) => said.test(l)), `${said} (debug ${debug})`);
      }
    } finally {
      await own.stop();
      own.cleanup();
    }
  }
});
