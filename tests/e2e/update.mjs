// The installers and the update in the real shell. The self-extracting
// installer puts the shell into a temporary prefix, and the installed shell
// shows the demo service; its update fetches the next version from a local
// HTTPS server with a test CA, checks its release manifest (signed with this
// build's test key, KALVETOR_TEST_RELEASE_KEY) and the file, runs it, and the
// shell comes back as the next version. A download that fails, a release that
// is refused and a cancel leave the shell running, tell the user, and leave
// no installer under the finished name.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, expectedVersion, sourceDir, until } from './shell.mjs';

const packages = process.env.KALVETOR_PACKAGES || path.join(sourceDir, 'build/packages');
const updateServer = path.join(sourceDir, 'tools/update-server/update_server.py');
const makeTestCa = path.join(sourceDir, 'tools/update-server/make-test-ca.sh');
const signRelease = path.join(sourceDir, 'scripts/sign-release.sh');
const testKey = process.env.KALVETOR_TEST_RELEASE_KEY;
const installerIn = (dir) => path.join(dir, fs.readdirSync(dir).find((f) => /^Kalvetor_UI-.*\.sh$/.test(f)));
const thisInstaller = installerIn(packages);
const nextInstaller = installerIn(path.join(packages, 'next'));
const packagedVersion = (file) => /Kalvetor_UI-(.*)\.sh$/.exec(file)[1];
// "1.2_DESKTOP" after "1.1_DESKTOP": the next build number.
const nextVersion = expectedVersion().replace(/\.(\d+)_/, (_, b) => `.${Number(b) + 1}_`);
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

let tmp, prefix, lib, downloads, firstTree, demo, shell, browser, page, restartedPid, strangerKey;
let published = 0;

// A python3 server of ours; resolves once its output satisfies isReady.
function startServer(args, isReady) {
  const proc = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  return new Promise((resolve, reject) => {
    let pending = '';
    const timer = setTimeout(() => reject(new Error(`${args[0]} did not start`)), 30000);
    proc.stdout.on('data', (d) => {
      pending += d;
      const parts = pending.split('\n');
      pending = parts.pop();
      lines.push(...parts);
      if (isReady(lines)) { clearTimeout(timer); resolve({ proc, lines }); }
    });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${args[0]} exited with ${code}`)); });
  });
}

// The next version's installer in a folder of its own with its release
// manifest, signed by sign-release.sh with the test key (or key) and its
// options (channel, file, version, published, expires); edit changes the
// signed manifest's text. Returns the installer's path.
function publish({ key = testKey, channel = 'official', edit, ...options } = {}) {
  const dir = path.join(tmp, `release-${++published}`);
  fs.mkdirSync(dir);
  const file = path.join(dir, 'Kalvetor_UI.sh');
  fs.symlinkSync(nextInstaller, file);
  const flags = Object.entries(options).flatMap(([name, value]) => [`--${name}`, value]);
  run('bash', [signRelease, '--test-build', '--key', key, '--channel', channel, ...flags, file]);
  if (edit) fs.writeFileSync(`${file}.manifest`, edit(read(`${file}.manifest`)));
  return file;
}

// The update server with the installer of each channel (the official one
// for both when beta is not given), its certificate from the CA in caDir,
// and the faults asked for.
async function startUpdateServer(caDir, { official = publish(), beta, faults = [] } = {}) {
  const s = await startServer([updateServer, '--cert', path.join(caDir, 'server.pem'),
    '--key', path.join(caDir, 'server.key'), '--official', official, ...(beta ? ['--beta', beta] : []), ...faults],
  (lines) => lines.includes('ready'));
  s.port = Number(/^port (\d+)$/.exec(s.lines.find((l) => l.startsWith('port ')))[1]);
  return s;
}

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r;
}

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const read = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-update-'));
  for (const ca of ['trusted', 'rogue']) run('bash', [makeTestCa, path.join(tmp, ca), `Kalvetor UI ${ca} CA`]);
  strangerKey = path.join(tmp, 'stranger.key');
  run('minisign', ['-G', '-W', '-p', path.join(tmp, 'stranger.pub'), '-s', strangerKey]);
  prefix = path.join(tmp, 'prefix');
  lib = path.join(prefix, 'lib/kalvetor-ui');
  run('sh', [thisInstaller, '--silent', '--prefix', prefix]);

  demo = await startServer([path.join(sourceDir, 'demo/server.py'), '0'], (lines) => /^\d+$/.test(lines[0] || ''));
  const demoPort = Number(demo.lines[0]);
  const dataHome = path.join(tmp, 'data');
  downloads = path.join(dataHome, 'tolvaren/KalvetorUI/download');
  // An earlier installer, from an update of long ago.
  fs.mkdirSync(downloads, { recursive: true });
  fs.writeFileSync(path.join(downloads, 'setup_3000.sh'), 'earlier\n');

  shell = new Shell();
  const endpoint = await shell.start({
    servicePort: demoPort,
    bin: path.join(prefix, 'bin/Kalvetor_UI'),
    env: { XDG_DATA_HOME: dataHome, KALVETOR_UPDATE_CA: path.join(tmp, 'trusted/ca.pem') },
    settings: { ui: { location: `http://127.0.0.1:${demoPort}/app.html` } },
  });
  shell.endpoint = endpoint;
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true, timeout: 30000 });
  page = await until(() => browser.contexts()[0].pages().find((p) => p.url().endsWith('/app.html')), 'the demo page');
});

after(async () => {
  if (restartedPid) {
    try { process.kill(restartedPid, 'SIGTERM'); } catch { /* already gone */ }
    await until(() => { try { process.kill(restartedPid, 0); return false; } catch { return true; } },
      'the restarted shell to end', 20000).catch(() => process.kill(restartedPid, 'SIGKILL'));
  }
  await browser?.close().catch(() => {});
  await shell?.stop();
  shell?.cleanup();
  demo?.proc.kill();
  if (tmp && !process.env.KEEP) fs.rmSync(tmp, { recursive: true, force: true });
});

test('the installer puts the shell into the prefix, and the installed shell shows the demo service', async () => {
  firstTree = fs.readlinkSync(path.join(lib, 'current'));
  assert.ok(firstTree.startsWith(`${packagedVersion(thisInstaller)}-`), firstTree);
  assert.equal(fs.realpathSync(path.join(prefix, 'bin/Kalvetor_UI')),
    path.join(fs.realpathSync(lib), firstTree, 'Kalvetor_UI'));
  await shell.waitForLine(new RegExp(`console: \\[demo\\] Strona gotowa w Kalvetor UI ${escape(expectedVersion())}`),
    60000);
  assert.equal(await page.evaluate(() => ui.getVersion()), expectedVersion());
});

test('a failed or cancelled download, or a release the shell does not trust, runs nothing and tells the user', async () => {
  const next = packagedVersion(nextInstaller);
  const refused = /^.*\] inform: Aktualizacja nie została zainstalowana: /;
  const cases = [
    { what: 'a server the CA does not vouch for', ca: 'rogue', told: /certyfikat nie jest zaufany/ },
    { what: 'a tampered installer', faults: ['--tamper'], told: /rozmiar lub suma kontrolna SHA-256 nie zgadza się/,
      fetched: true },
    { what: 'a truncated download', faults: ['--truncate-after', '300000'], told: /przerwał przesyłanie/, fetched: true },
    { what: 'a server error on the beta channel', beta: true, faults: ['--fail', '500'], told: /kodem 500/,
      request: 'GET /kalvetoruinowy/Kalvetor_UI.sh 500' },
    { what: 'a cancel', faults: ['--stall-after', '200000'], cancel: true, told: /anulowane/, fetched: true },
    // Releases refused before the installer is fetched.
    { what: 'a manifest signed by another key', release: { key: strangerKey },
      told: /opis wydania nie jest podpisany kluczem producenta programu/ },
    { what: 'a manifest edited after signing', release: { edit: (m) => m.replace(/"size": \d+/, '"size": 1') },
      told: /opis zmieniono po podpisaniu/ },
    { what: 'an older version, correctly signed', release: { version: '0.0.9.9' },
      told: /wersja 0\.0\.9\.9 na serwerze jest starsza niż zainstalowana/ },
    { what: 'the same version', release: { version: packagedVersion(thisInstaller) },
      told: /jest już zainstalowana/ },
    { what: 'an expired manifest', release: { published: '2020-01-01T00:00:00Z', expires: '2020-01-31T12:00:00Z' },
      told: /opis wydania stracił ważność 31\.01\.2020/ },
    { what: 'a manifest for the beta channel', release: { channel: 'beta' },
      told: /dotyczy wersji beta, a nie wersji oficjalnej/ },
    { what: 'a manifest for another file', release: { file: `Kalvetor_UI-${next}.sh` },
      told: new RegExp(`dotyczy pliku Kalvetor_UI-${escape(next)}\\.sh, a nie Kalvetor_UI\\.sh`) },
  ];
  for (const [i, c] of cases.entries()) {
    const release = c.release ? publish(c.release) : undefined;
    const beta = c.beta ? publish({ channel: 'beta' }) : undefined;
    const server = await startUpdateServer(path.join(tmp, c.ca || 'trusted'),
      { official: release, beta, faults: c.faults });
    try {
      await page.evaluate((host) => ui.setConfig('/update/host', host), `127.0.0.1:${server.port}`);
      const mark = shell.lines.length;
      await page.evaluate((b) => ui.update(b), Boolean(c.beta));
      if (c.cancel) {
        // The cross of the progress window, pressed while nothing arrives.
        await shell.waitForLine(/\] update: progress \d+%$/, 30000, mark);
        await shell.click('Trwa pobieranie', -12, 12);
      }
      const told = await shell.waitForLine(/\] inform: /, 60000, mark);
      assert.match(told, c.told, c.what);
      assert.match(told, /Program działa dalej w obecnej wersji|nie została zainstalowana/, c.what);
      if (c.release) assert.match(told, refused, c.what);
      if (c.request) assert.ok(server.lines.includes(c.request), `${c.what}: ${server.lines.join(', ')}`);
      // A release that is not trusted is not even fetched.
      const channelPath = c.beta ? '/kalvetoruinowy/' : '/kalvetorui/';
      assert.equal(server.lines.some((l) => l.startsWith(`GET ${channelPath}Kalvetor_UI.sh 200`)), Boolean(c.fetched),
        `${c.what}: ${server.lines.join(', ')}`);

      // Nothing ran: the shell is the same, the installed program unchanged.
      assert.equal(shell.proc.exitCode, null, c.what);
      assert.equal(await page.evaluate(() => ui.getVersion()), expectedVersion());
      assert.equal(fs.readlinkSync(path.join(lib, 'current')), firstTree, c.what);
      assert.ok(!shell.lines.slice(mark).some((l) => /update: installer started/.test(l)), c.what);
      const files = fs.readdirSync(downloads);
      assert.ok(!files.includes('setup_3000.sh') && !files.some((f) => f.endsWith('.download')),
        `${c.what}: ${files}`);

      if (i === 0) {
        // The earlier installer got its time-stamped name before the download.
        const kept = files.filter((f) => /^setup_3000_\d{4}(_\d\d){5}\.sh$/.test(f));
        assert.equal(kept.length, 1, `${files}`);
        assert.equal(read(path.join(downloads, kept[0])), 'earlier\n');
        const lines = shell.lines.slice(mark);
        assert.ok(lines.findIndex((l) => /update: earlier installer kept as .*setup_3000_/.test(l))
          < lines.findIndex((l) => /update: manifest https:/.test(l)), 'renamed before the download');
      }
    } finally {
      server.proc.kill();
    }
  }
});

test('ui.update(false) on Yes installs the next version, and the shell comes back as it', async () => {
  const server = await startUpdateServer(path.join(tmp, 'trusted'), { faults: ['--rate', '2000000'] });
  try {
    await page.evaluate((host) => ui.setConfig('/update/host', host), `127.0.0.1:${server.port}`);
    const mark = shell.lines.length;
    await page.evaluate(() => ui.update(false));
    let timer;
    const ended = await Promise.race([shell.exited, new Promise((r) => { timer = setTimeout(() => r(null), 120000); })]);
    clearTimeout(timer);
    assert.deepEqual(ended, { code: 0, signal: null }, 'the shell ended by itself once the installer ran');

    const lines = shell.lines.slice(mark);
    assert.ok(lines.some((l) => /ask: Po pobraniu aktualizacji program zostanie zamknięty po czym uruchomiony ponownie\. Kontynuować\? -> yes/.test(l)));
    const progress = lines.map((l) => /\] update: progress (\d+)%$/.exec(l)).filter(Boolean).map((m) => Number(m[1]));
    assert.ok(progress.length >= 2, `progress ${progress}`);
    assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'progress only grows');
    assert.equal(progress.at(-1), 100);
    assert.ok(lines.some((l) => /update: verified .*\/setup_3000\.sh$/.test(l)));
    assert.ok(lines.some((l) => /update: installer started: .*setup_3000\.sh --silent/.test(l)));
    for (const file of ['Kalvetor_UI.sh.manifest', 'Kalvetor_UI.sh.manifest.minisig']) {
      assert.ok(server.lines.includes(`GET /kalvetorui/${file} 200`), `${server.lines}`);
    }
    assert.ok(lines.some((l) => new RegExp(`update: release ${escape(packagedVersion(nextInstaller))} official, signed`)
      .test(l)), 'the signed release was checked');

    // The installer swaps the program and starts it again.
    const log = path.join(downloads, 'setup_3000.log');
    const restart = await until(() => /uruchomiono ponownie Kalvetor UI \(PID (\d+)\)/.exec(read(log)),
      'the restart in the installer\'s log', 120000);
    restartedPid = Number(restart[1]);
    const again = await until(async () => chromium.connectOverCDP(shell.endpoint, { noDefaults: true, timeout: 5000 })
      .catch(() => null), 'the restarted shell\'s DevTools', 60000);
    try {
      const restartedPage = await until(() => again.contexts()[0]?.pages().find((p) => p.url().endsWith('/app.html')),
        'the demo page in the restarted shell', 60000);
      assert.equal(await restartedPage.evaluate(() => ui.getVersion()), nextVersion);
    } finally {
      await again.close().catch(() => {});
    }

    const tree = fs.readlinkSync(path.join(lib, 'current'));
    assert.ok(tree.startsWith(`${packagedVersion(nextInstaller)}-`), tree);
    assert.ok(!fs.existsSync(path.join(lib, firstTree)), 'the old program is gone');
    const files = fs.readdirSync(downloads);
    assert.ok(!files.some((f) => f.endsWith('.download')), `${files}`);
    assert.equal(sha256(path.join(downloads, 'setup_3000.sh')), sha256(nextInstaller));
  } finally {
    server.proc.kill();
  }
});
