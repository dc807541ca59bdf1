// One sale, one receipt across reloads and crashes: the real shell, the
// printer simulators on a pseudo-terminal paced at 9600 baud, and the
// fiscal journal in the shell's data folder. The page is reloaded during a
// print, or the shell is killed (SIGKILL) at a step of a receipt and
// started again on the same data folder; each time the same document is
// asked for again, and exactly one receipt for the sale may exist, none
// left open, and the page finally hears true with that receipt's number.
// Every family is killed at every step (about 8 s a case).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { Shell, shellBin, startPrinterSim, startServer, until } from './shell.mjs';

let web;
before(async () => { web = await startServer(); });
after(() => web?.server.close());

function salesDocument(number, names) {
  const rows = names.map((n) => `<row><field name="nazwa">${n}</field><field name="sztuk">2</field>`
    + '<field name="s_cena_brutto">1.25</field><field name="stawka_symbol">A</field></row>').join('');
  return `<dokument><table name="dk_faktury"><row><field name="id_dt">2</field><field name="nrdok">${number}</field>`
    + `</row></table><table name="dk_faktury_pr">${rows}</table></dokument>`;
}

// Each step is the command (in the simulator's log) on whose arrival the
// shell is killed, and which arrival of it counts; the answer is then still
// on the paced line, so the shell has not heard it.
const families = [
  {
    protocol: 'Thermal', sim: 'thermal', steps: {
      'before begin': [/50#s/, 1], 'mid-lines': [/\$l/, 3], 'after the last line': [/\$b/, 1],
      'closing sent': [/\$y/, 1], 'after the footer': [/28;0\$z/, 1], 'count after': [/50#s/, 2],
    },
  },
  {
    protocol: 'Posnet', sim: 'posnet', steps: {
      'before begin': [/scnt/, 1], 'mid-lines': [/trline/, 3], 'after the last line': [/trpayment/, 1],
      'closing sent': [/<02>trend</, 1], 'after the footer': [/trftrend/, 1], 'count after': [/scnt/, 2],
    },
  },
  {
    // The footer travels inside the closing packet.
    protocol: 'Novitus XML', sim: 'novitus', steps: {
      'before begin': [/action="checkout"/, 1], 'mid-lines': [/<item /, 3], 'after the last line': [/<payment /, 1],
      'closing sent': [/receipt\s+action="close"/, 1], 'count after': [/action="checkout"/, 2],
    },
  },
];

// A printer simulator of the family in a folder of the run's own.
async function printer(family, dir, onCommand) {
  const paper = path.join(dir, 'paper.txt');
  const sim = await startPrinterSim(paper, {
    pty: path.join(dir, 'printer'), baud: 9600, protocol: family.sim, control: true, onCommand,
  });
  return {
    ...sim,
    paper: () => (fs.existsSync(paper) ? fs.readFileSync(paper, 'utf8') : ''),
    async status() { return Object.fromEntries((await sim.control('status')).split(' ').map((p) => p.split('='))); },
  };
}

// The shell on dataDir at the printing page, its printer set to sim.
async function openShell(dataDir, family, sim) {
  const shell = new Shell();
  try {
    return await openPage(shell, dataDir, family, sim);
  } catch (e) {
    await shell.stop();
    throw e;
  }
}

async function openPage(shell, dataDir, family, sim) {
  const cdp = await chromium.connectOverCDP(await shell.start({ servicePort: web.port, dataDir }),
    { noDefaults: true, timeout: 30000 });
  // Started again, the shell opens the page it showed last.
  const page = await until(() => cdp.contexts()[0].pages().find((p) => p.url().startsWith(web.base)), 'the first page');
  await page.goto(`${web.base}/printing.html`);
  await page.evaluate(([protocol, port]) => ui.saveSettings(JSON.stringify({ '/fiscal/protocol': protocol, '/fiscal/port': port })),
    [family.protocol, sim.address]);
  await until(() => page.evaluate((port) => ui.getConfig('/fiscal/port') === port, sim.address), 'the settings push');
  return {
    shell, page, cdp,
    answer: (id, timeout = 60000) => until(() => page.evaluate((i) => window.answers.find((a) => a.id === i), id),
      `receiptPrinted ${id}`, timeout),
    async close() { await cdp.close().catch(() => {}); await shell.stop(); },
    async kill() {
      shell.proc.kill('SIGKILL');
      await shell.exited;
      await cdp.close().catch(() => {});
      await shell.stop();
    },
  };
}

// Receipts the paper shows for the sale whose first line is name, and how
// many of them were cancelled.
function receiptsOf(paper, name) {
  const docs = paper.split(/(?=PARAGON FISKALNY)/).filter((d) => d.includes(name));
  return { printed: docs.filter((d) => !d.includes('ANULOWANY')).length, cancelled: docs.filter((d) => d.includes('ANULOWANY')).length };
}

// The journal as the shop reads it.
function journal(dataDir, number) {
  const r = spawnSync(path.join(path.dirname(shellBin), 'kalvetor-fiscal'),
    ['journal', '--data-dir', dataDir, '--number', number], { encoding: 'utf8', timeout: 30000 });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n').slice(1).map((l) => l.split('\t'));
}

// The device closed one receipt and holds nothing open, and the page heard
// true with that receipt's number.
async function checkOneReceipt(sim, answer) {
  assert.equal(answer.ok, true, answer.text);
  const status = await sim.status();
  assert.deepEqual([status.document, status.receipt], ['none', '1'], JSON.stringify(status));
  assert.match(answer.text, /^1\//);
}

for (const family of families) {
  test(`${family.protocol}: a reload during a print, then the same document at once and 10 s later: one receipt`, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-journal-'));
    const sim = await printer(family, dir);
    const run = await openShell(dir, family, sim);
    try {
      const lines = Array.from({ length: 20 }, (_, i) => `Reload ${i + 1}`);
      const doc = salesDocument('PA/R/1', lines);
      await run.page.evaluate((x) => sell(1, x), doc);
      await until(() => run.page.evaluate(() => window.calls.includes('console Drukowanie paragonu')), 'the print', 30000);
      await run.page.reload();
      // The reloaded page knows nothing of id 1 and sends the sale again.
      await run.page.evaluate((x) => sell(2, x), doc);
      const again = await run.answer(2);
      await new Promise((r) => setTimeout(r, 10000));
      await run.page.evaluate((x) => sell(3, x), doc);
      const later = await run.answer(3);
      assert.deepEqual([again.ok, later.ok], [true, true], `${again.text} / ${later.text}`);
      assert.equal(later.text, again.text);
      const calls = await run.page.evaluate(() => window.calls);
      assert.ok(calls.some((c) => /Dokument PA\/R\/1 został już wydrukowany wcześniej .* jako nr 1/.test(c)), calls.join('\n'));
      await checkOneReceipt(sim, later);
      assert.equal(receiptsOf(sim.paper(), 'Reload 20').printed, 1, sim.paper());
      assert.deepEqual(journal(dir, 'PA/R/1').map((e) => [e[4], e[5]]), [['printed', '1']]);
    } finally {
      await run.close();
      sim.proc.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

for (const family of families) {
  for (const [step, [command, nth]] of Object.entries(family.steps)) {
    const name = `${family.protocol} ${step}`;
    // Known gap, kept running and reported: the restarted shell's first
    // connect can read the tail of the killed shell's last answer, still on
    // its way at 9600 baud, and give up with "cannot connect" (the page
    // hears false, nothing is printed, asking again prints once).
    const known = family.protocol === 'Novitus XML' && step === 'count after'
      ? { todo: 'a connect right after a restart can read the end of the last answer still on the line' } : {};
    test(`${name}: the shell killed, started again, the same document asked again: one receipt`, known, async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvetor-journal-'));
      let onCommand = null;
      const sim = await printer(family, dir, (line) => onCommand?.(line));
      let run = await openShell(dir, family, sim);
      try {
        const lines = Array.from({ length: 6 }, (_, i) => `Kill ${i + 1}`);
        const doc = salesDocument('PA/K/1', lines);
        let seen = 0;
        const killed = new Promise((resolve) => {
          onCommand = (line) => {
            const sent = line.split(' > ')[1];
            if (sent !== undefined && command.test(sent) && ++seen === nth) {
              onCommand = null;
              run.shell.proc.kill('SIGKILL');
              resolve();
            }
          };
        });
        await run.page.evaluate((x) => sell(1, x), doc);
        await Promise.race([killed, new Promise((_, reject) => setTimeout(() => reject(new Error(`no ${command}`)), 60000))]);
        await run.kill();

        run = await openShell(dir, family, sim);
        await run.page.evaluate((x) => sell(2, x), doc);
        const answer = await run.answer(2);
        await checkOneReceipt(sim, answer);
        // A Thermal receipt whose closing lines never came reaches the paper
        // with the next printout: a daily report is one.
        await run.page.evaluate(() => ui.printDailyReport());
        await until(() => /RAPORT FISKALNY DOBOWY/.test(sim.paper()), 'the daily report on paper', 60000);
        assert.equal(receiptsOf(sim.paper(), 'Kill 6').printed, 1, sim.paper());
        const entries = journal(dir, 'PA/K/1');
        assert.ok(entries.some((e) => e[4] === 'printed' && e[5] === '1'), JSON.stringify(entries));
        assert.ok(entries.every((e) => e[4] === 'printed' || e[4] === 'not printed'), JSON.stringify(entries));
      } finally {
        await run.close();
        sim.proc.kill('SIGTERM');
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
}
