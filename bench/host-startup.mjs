#!/usr/bin/env node
// First contentful paint of the entry document in the window (WebKitGTK under
// Xvfb) against the browser mode (Chromium) in the same run.
//
// Figures per front end, medians over the runs:
//   page FCP      first contentful paint after the navigation started (the
//                 page's own clock): what the document and its assets cost
//   launch→FCP    window only: from asking WebDriver to launch the host until
//                 that paint (process start, web-process start, navigation)
//   launch→pixels window only: until the X screen shows the page's content
//                 (polled), i.e. what a person sees
// The ratio window/browser of page FCP is the figure to watch (target ≤ 1.5).
//
//   node bench/host-startup.mjs [runs]
import { execFileSync } from 'node:child_process';

import { launchChromium } from '../tests/support/browser.mjs';
import { startStack } from '../tests/e2e/harness.mjs';
import { startWindow } from '../tests/window/window-harness.mjs';
import { percentile } from './bench-support.mjs';

const runs = Number(process.argv[2] || 5);

const paintTimes = () => {
  const fcp = performance.getEntriesByName('first-contentful-paint')[0] || performance.getEntriesByType('paint')[0];
  const nav = performance.getEntriesByType('navigation')[0];
  return {
    origin: performance.timeOrigin,
    fcp: fcp ? fcp.startTime : null,
    domContentLoaded: nav ? nav.domContentLoadedEventEnd : null,
    load: nav ? nav.loadEventEnd : null,
  };
};

/** How many distinct colours the window's content area shows: the empty view has a handful. */
function screenColours(display) {
  const out = execFileSync('sh', ['-c', 'import -window root -crop 1200x500+100+100 +repage miff:- | convert miff:- -format %k info:'],
    { env: { ...process.env, DISPLAY: display } });
  return Number(String(out).trim());
}

async function windowRun() {
  const win = await startWindow();
  try {
    const t0 = win.launchRequestedAt;
    let pixels = null;
    while (pixels == null && Date.now() - t0 < 20000) {
      if (screenColours(win.display) > 300) pixels = Date.now() - t0;
    }
    const paint = await win.run(paintTimes);
    return { fcp: paint.fcp, dcl: paint.domContentLoaded, launchToFcp: paint.fcp == null ? null : paint.origin + paint.fcp - t0, launchToPixels: pixels };
  } finally {
    await win.stop();
  }
}

async function browserRun(stack) {
  // A fresh browser profile each time, so nothing is served from its cache.
  const context = await launchChromium();
  try {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.goto(stack.appUrl + '/');
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
    const paint = await page.evaluate(paintTimes);
    return { fcp: paint.fcp, dcl: paint.domContentLoaded };
  } finally {
    await context.close();
  }
}

const stack = await startStack({ server: false });
const browser = [];
const windowResults = [];
try {
  // Alternating runs, so a change of the machine's load falls on both sides alike.
  for (let i = 0; i < runs; i++) {
    browser.push(await browserRun(stack));
    windowResults.push(await windowRun());
  }
} finally {
  await stack.stop();
}

const med = (xs, key) => { const v = xs.map((x) => x[key]).filter((x) => x != null); return v.length ? percentile(v, 50) : null; };
const fmt = (v) => (v == null ? 'n/a' : `${Math.round(v)} ms`);
console.log(`browser mode (Chromium): page FCP ${fmt(med(browser, 'fcp'))}, DOMContentLoaded ${fmt(med(browser, 'dcl'))}  (median of ${runs})`);
console.log(`window (WebKitGTK):      page FCP ${fmt(med(windowResults, 'fcp'))}, DOMContentLoaded ${fmt(med(windowResults, 'dcl'))}, `
  + `launch→FCP ${fmt(med(windowResults, 'launchToFcp'))}, launch→pixels ${fmt(med(windowResults, 'launchToPixels'))}  (median of ${runs})`);
console.log(`ratio window/browser page FCP: ${(med(windowResults, 'fcp') / med(browser, 'fcp')).toFixed(2)} (target ≤ 1.5)`);
