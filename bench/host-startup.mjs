#!/usr/bin/env node
// The window's cold start to the page's first paint under Xvfb: from asking
// WebDriver for a session (which launches the host) to the entry document's
// first contentful paint. Baseline in the same run: the session itself
// (launch until WebDriver reports the document loaded).
// The clock starts when WebDriver is asked to launch the host (Xvfb and the
// driver are already running).
//
//   node bench/host-startup.mjs [runs]
import { startWindow } from '../tests/window/window-harness.mjs';

const runs = Number(process.argv[2] || 3);

async function launchToFirstPaint(options) {
  const win = await startWindow(options);
  const t0 = win.launchRequestedAt;
  const sessionMs = win.sessionReadyAt - t0;
  const paint = await win.run(async () => {
    const entry = performance.getEntriesByName('first-contentful-paint')[0] || performance.getEntriesByType('paint')[0];
    return { origin: performance.timeOrigin, fcp: entry ? entry.startTime : null };
  });
  await win.stop();
  // The page's own clock: first paint relative to navigation start, and the
  // navigation start relative to the launch request.
  const sinceLaunch = paint.fcp == null ? null : paint.origin + paint.fcp - t0;
  return { sessionMs, fcp: paint.fcp, sinceLaunch };
}

const median = (xs) => xs.filter((x) => x != null).sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const cold = [];
for (let i = 0; i < runs; i++) cold.push(await launchToFirstPaint());
console.log(`cold start to first contentful paint: ${median(cold.map((r) => r.sinceLaunch))?.toFixed(0)} ms (median of ${runs}; page-relative FCP ${median(cold.map((r) => r.fcp))?.toFixed(0)} ms)`);
const session = median(cold.map((r) => r.sessionMs));
console.log(`baseline, session ready (window launched, WebDriver attached): ${session} ms`);
console.log(`ratio first paint/session ready: ${(median(cold.map((r) => r.sinceLaunch)) / session).toFixed(2)}`);
