// What every benchmark here needs: numeric options, order statistics and process memory.
import fs from 'node:fs';

/** The number after `--name` on the command line, else `fallback`. */
export function numberOption(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

/** The p-th percentile (nearest rank) of the values. */
export function percentile(values, p) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** The ids of a process and of every process it started, read from /proc. */
function processTree(root) {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const inTree = (pid) => { for (let p = pid; p; p = parent.get(p)) if (p === root) return true; return false; };
  return [...parent.keys()].filter(inTree);
}

/** Resident memory of a process and everything it started, in MiB. */
export function treeRssMiB(root) {
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      total += Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[21]) * 4096;
    } catch { /* gone */ }
  }
  return total / 2 ** 20;
}

/**
 * CPU time used so far by every thread of a process and everything it
 * started: thread id → { name: "process: thread", ms }.
 */
export function treeThreadCpuMs(root) {
  const msPerTick = 1000 / 100; // USER_HZ
  const threads = new Map();
  for (const pid of processTree(root)) {
    let processName;
    let tids;
    try {
      processName = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch { continue; }
    for (const tid of tids) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const thread = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads.set(tid, { name: `${processName}: ${thread}`, ms: (Number(fields[11]) + Number(fields[12])) * msPerTick });
      } catch { /* gone */ }
    }
  }
  return threads;
}

/**
 * The CPU each thread name gained from `before` to `after` (two
 * treeThreadCpuMs snapshots), threads started meanwhile counted whole.
 * A thread that ended meanwhile is missed.
 */
export function cpuSpent(before, after) {
  const spent = new Map();
  for (const [tid, { name, ms }] of after) {
    const gained = ms - (before.get(tid)?.ms ?? 0);
    if (gained > 0) spent.set(name, (spent.get(name) ?? 0) + gained);
  }
  return spent;
}

/**
 * Samples treeThreadCpuMs(root) every `everyMs` until stopped, so the CPU
 * spent up to a moment known only later (a mark the page sets) can be read
 * without asking the page meanwhile: `until(epochMs)` answers each thread's
 * CPU at that moment, interpolated between the samples either side.
 */
export function sampleTreeCpu(root, everyMs = 100) {
  const samples = [[Date.now(), treeThreadCpuMs(root)]];
  const timer = setInterval(() => samples.push([Date.now(), treeThreadCpuMs(root)]), everyMs);
  return {
    stop() { clearInterval(timer); samples.push([Date.now(), treeThreadCpuMs(root)]); },
    /** tid → { name, ms } at `epochMs` (clamped to the sampled span). */
    until(epochMs) {
      const after = samples.findIndex(([at]) => at >= epochMs);
      if (after <= 0) return samples[after === 0 ? 0 : samples.length - 1][1];
      const [t0, s0] = samples[after - 1];
      const [t1, s1] = samples[after];
      const share = (epochMs - t0) / (t1 - t0);
      const threads = new Map();
      for (const [tid, { name, ms }] of s1) threads.set(tid, { name, ms: (s0.get(tid)?.ms ?? 0) + share * (ms - (s0.get(tid)?.ms ?? 0)) });
      return threads;
    },
  };
}

const totalCpuMs = (threads) => [...threads.values()].reduce((sum, { ms }) => sum + ms, 0);

/**
 * Waits until the processes under `root` spend less than `maxCpuMs` of CPU
 * in `windowMs` (an engine still compacting what the step before deleted
 * would slow the next step alone), at most `timeoutMs`; answers the wait.
 */
export async function untilQuiet(root, { windowMs = 1000, maxCpuMs = 60, timeoutMs = 30000 } = {}) {
  const began = Date.now();
  let before = totalCpuMs(treeThreadCpuMs(root));
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, windowMs));
    const now = totalCpuMs(treeThreadCpuMs(root));
    if (now - before < maxCpuMs || Date.now() - began > timeoutMs) return Date.now() - began;
    before = now;
  }
}
