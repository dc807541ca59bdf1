// A CUPS server of the test's own (Debian's cupsd on a socket in a scratch
// folder) with one queue through printer-driver-cups-pdf, which prints into
// PDF files, through CUPS's usual filters (PDF to PostScript, then back). The jobs are sent as a user the system does not know, so
// cups-pdf puts their files in its folder for anonymous jobs. Needs root
// (cups-pdf runs as root); startCups says why when it cannot run, or when
// KALVETOR_E2E_NO_CUPS asks it not to.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const CUPSD = '/usr/sbin/cupsd';
const BACKEND = '/usr/lib/cups/backend/cups-pdf';
const PPD = '/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd';

// cups-pdf's folder for jobs of unknown users (AnonDirName).
function anonymousFolder() {
  let folder = '/var/spool/cups-pdf/ANONYMOUS';
  try {
    const m = /^\s*AnonDirName\s+(\S+)/m.exec(fs.readFileSync('/etc/cups/cups-pdf.conf', 'utf8'));
    if (m) folder = m[1];
  } catch { /* the built-in folder */ }
  return folder;
}

function waitFor(test, ms) {
  const end = Date.now() + ms;
  return new Promise((resolve) => {
    const tick = () => (test() ? resolve(true) : Date.now() > end ? resolve(false) : setTimeout(tick, 100));
    tick();
  });
}

// { queue, env, output(text), stop() }, or { reason } where the daemon
// cannot run here.
export async function startCups(folder) {
  if (process.env.KALVETOR_E2E_NO_CUPS) return { reason: 'KALVETOR_E2E_NO_CUPS is set' };
  if (process.getuid?.() !== 0) return { reason: 'not root: cups-pdf needs a root CUPS server' };
  for (const f of [CUPSD, BACKEND, PPD]) if (!fs.existsSync(f)) return { reason: `${f} is missing` };
  const root = path.join(folder, 'cups');
  for (const d of ['conf', 'spool', 'cache', 'state', 'log']) fs.mkdirSync(path.join(root, d), { recursive: true });
  fs.mkdirSync(path.join(root, 'tmp'), { recursive: true, mode: 0o1777 });
  fs.chmodSync(path.join(root, 'tmp'), 0o1777);
  for (const d of [folder, root]) fs.chmodSync(d, 0o755);
  const socket = path.join(root, 'cups.sock');
  fs.writeFileSync(path.join(root, 'conf/cupsd.conf'), [
    `Listen ${socket}`, 'LogLevel warn', 'Browsing Off', 'DefaultAuthType None',
    '<Location />', '  Order allow,deny', '  Allow all', '</Location>',
    '<Policy default>', '  <Limit All>', '    Order deny,allow', '  </Limit>', '</Policy>', '',
  ].join('\n'));
  fs.writeFileSync(path.join(root, 'conf/cups-files.conf'), [
    `ServerRoot ${root}/conf`, `RequestRoot ${root}/spool`, `CacheDir ${root}/cache`, `StateDir ${root}/state`,
    `TempDir ${root}/tmp`, `ErrorLog ${root}/log/error_log`, `AccessLog ${root}/log/access_log`,
    `PageLog ${root}/log/page_log`, 'SystemGroup root', 'Sandboxing Relaxed', '',
  ].join('\n'));
  const proc = spawn(CUPSD, ['-f', '-c', `${root}/conf/cupsd.conf`, '-s', `${root}/conf/cups-files.conf`],
    { stdio: 'ignore' });
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill('SIGTERM');
      await new Promise((r) => proc.once('exit', r));
    }
  };
  if (!(await waitFor(() => fs.existsSync(socket) || proc.exitCode !== null, 10000)) || proc.exitCode !== null) {
    await stop();
    return { reason: `cupsd did not start (${root}/log/error_log)` };
  }
  const queue = `kalvetor-pdf-${process.pid}`;
  const env = { CUPS_SERVER: socket, CUPS_USER: `kalvetor-e2e-${process.pid}` };
  // The queue turns PDF into PostScript for cups-pdf through pdftocairo,
  // which keeps the text searchable in the file that comes out (the
  // default renderer's fonts come back as shapes without letters).
  const added = spawnSync('lpadmin', ['-p', queue, '-E', '-v', 'cups-pdf:/', '-P', PPD,
    '-o', 'pdftops-renderer-default=pdftocairo'],
    { env: { ...process.env, ...env }, encoding: 'utf8' });
  if (added.status !== 0) {
    await stop();
    return { reason: `lpadmin: ${added.stderr.trim()}` };
  }
  const anonymous = anonymousFolder();
  // The newest file of a job whose title holds text.
  const output = (text) => {
    const names = fs.existsSync(anonymous) ? fs.readdirSync(anonymous).filter((n) => n.includes(text) && n.endsWith('.pdf')) : [];
    return names.length ? path.join(anonymous, names.sort().pop()) : null;
  };
  return { queue, env, output, stop, clean: (file) => fs.rmSync(file, { force: true }) };
}
