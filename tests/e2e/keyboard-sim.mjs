// The project's keyboard simulator (tools/keyboard-sim) as a device the
// tests type on: one process per device, driven line by line.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { shellBin } from './shell.mjs';

export const simBin = process.env.KALVETOR_KEYBOARD_SIM || path.join(path.dirname(shellBin), 'kalvetor-keyboard-sim');

export class KeyboardSim {
  // args: the simulator's arguments ("x11", NAME, ...); env: DISPLAY and such.
  static async start(args, env = {}) {
    const sim = new KeyboardSim();
    sim.proc = spawn(simBin, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
    sim.lines = [];
    sim.waiting = [];
    let pending = '';
    sim.proc.stdout.on('data', (d) => {
      pending += d;
      const parts = pending.split('\n');
      pending = parts.pop();
      for (const line of parts) {
        const w = sim.waiting.shift();
        if (w) w(line); else sim.lines.push(line);
      }
    });
    sim.exited = new Promise((r) => sim.proc.once('exit', r));
    const first = await sim.nextLine(15000);
    if (first !== 'ready') throw new Error(`the keyboard simulator did not start: ${args.join(' ')}`);
    return sim;
  }

  nextLine(timeout = 15000) {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no answer from the keyboard simulator')), timeout);
      this.waiting.push((line) => { clearTimeout(timer); resolve(line); });
    });
  }

  // Types text and Return; resolves with the moment of the last key release
  // (milliseconds since the epoch).
  async type(text) {
    this.proc.stdin.write(text + '\n');
    const line = await this.nextLine();
    const m = /^typed (\S+)$/.exec(line);
    if (!m) throw new Error(`the keyboard simulator answered ${line}`);
    return Number(m[1]);
  }

  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    this.proc.stdin.end();
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 10000);
    await this.exited;
    clearTimeout(timer);
  }
}
