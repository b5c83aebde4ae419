// Arabic-script text as the window actually draws it. WebKitGTK and Chromium
// both shape with HarfBuzz but only Chromium honours every glyph offset, so
// each specimen drawn in the window with the page's own font stack is compared
// with Chromium drawing the same text with the same font files: the same ink
// box and the same coarse shape. Urdu words must also stay joined.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launchChromium } from '../support/browser.mjs';
import { greyRaster, gridOverlap, inkBox, inkColumnRuns, inkGrid } from '../support/ink.mjs';
import { startWindow } from './window-harness.mjs';

const SPECIMEN_STYLE = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff;color:#000;'
  + 'font-size:72px;line-height:2.4;padding:0 24px;white-space:nowrap;font-weight:400;letter-spacing:0;word-spacing:0';

/** Draws `text` in the window with the page's rules for `lang`/`className`; answers the faces it uses. */
async function drawInWindow(win, specimen) {
  return win.run(async ({ specimen: { lang, className, text }, style }) => {
    document.getElementById('shaping-specimen')?.remove();
    const el = document.createElement('div');
    el.id = 'shaping-specimen';
    if (lang) el.lang = lang;
    el.dir = 'rtl';
    if (className) el.className = className;
    el.textContent = text;
    el.setAttribute('style', style);
    document.body.append(el);
    const families = getComputedStyle(el).fontFamily;
    await document.fonts.load(`400 72px ${families}`, text);
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    // The page's own font sheet, reduced to the faces this stack names, with
    // their files inlined so another engine can draw with exactly these bytes.
    const names = families.split(',').map((f) => f.trim().replace(/^['"]|['"]$/g, ''));
    const sheet = await (await fetch('/fonts/vendor/fonts.css')).text();
    const faces = [];
    for (const [, body] of sheet.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
      const family = /font-family:\s*'?([^';]+)'?;/.exec(body)[1];
      const file = /url\(\.\/([^)]+)\)/.exec(body);
      if (!file || !names.includes(family) || !/font-weight:\s*400;/.test(body) || !/font-style:\s*normal/.test(body)) continue;
      const bytes = new Uint8Array(await (await fetch(`/fonts/vendor/${file[1]}`)).arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      faces.push({ family, range: /unicode-range:\s*([^;]+);/.exec(body)[1], data: btoa(binary) });
    }
    return { families, faces };
  }, { specimen, style: SPECIMEN_STYLE });
}

// The specimen is cut out of the window's picture as the X server shows it.
async function windowScreenshot(win) {
  const rect = await win.run(async () => {
    const r = document.getElementById('shaping-specimen').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });
  return execFileSync('convert', ['png:-', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage', 'png:-'], { input: win.screenshot() });
}

async function chromiumScreenshot(page, { lang, text }, { families, faces }) {
  const fontFaces = faces.map((f) => `@font-face{font-family:'${f.family}';font-weight:400;font-style:normal;`
    + `src:url(data:font/woff2;base64,${f.data}) format('woff2');unicode-range:${f.range}}`).join('\n');
  await page.setContent(`<!doctype html><html><head><style>${fontFaces} body{margin:0}</style></head>`
    + `<body><div id="s" lang="${lang}" dir="rtl" style="${SPECIMEN_STYLE};font-family:${families.replace(/"/g, "'")}"></div></body></html>`);
  await page.evaluate(async ({ text, families }) => {
    document.getElementById('s').textContent = text;
    await document.fonts.load(`400 72px ${families}`, text);
    await document.fonts.ready;
  }, { text, families });
  return page.locator('#s').screenshot();
}

function compare(windowPng, chromiumPng) {
  const a = greyRaster(windowPng);
  const b = greyRaster(chromiumPng);
  const boxA = inkBox(a);
  const boxB = inkBox(b);
  assert.ok(boxA && boxB, 'both engines drew ink');
  return {
    width: boxA.width / boxB.width,
    height: boxA.height / boxB.height,
    overlap: gridOverlap(inkGrid(a, boxA), inkGrid(b, boxB)),
    runs: inkColumnRuns(a, boxA),
  };
}

describe('Arabic-script text in the window', () => {
  let win;
  let browser;
  let page;
  before(async () => {
    win = await startWindow();
    browser = await launchChromium();
    page = await browser.newPage();
    await page.setViewportSize({ width: 1600, height: 600 });
  });
  after(async () => {
    await browser?.close();
    await win?.stop();
  });

  // Words whose dots are placed as marks (ق, ی, ٹ) and whose Nastaliq joins
  // cascade: exactly what an engine that drops vertical offsets gets wrong.
  const specimens = [
    { name: 'Urdu in the Urdu stack', lang: 'ur', text: 'تفسیر قرآن مودودی' },
    { name: 'Urdu titles in the Urdu stack', lang: 'ur', text: 'لائبریری ملوکیت' },
    { name: 'Arabic in the Naskh face', className: 'font-naskh', text: 'قرآن يقين' },
  ];

  for (const specimen of specimens) {
    test(`${specimen.name} is drawn as HarfBuzz shapes it`, async () => {
      const stack = await drawInWindow(win, specimen);
      const shots = [await windowScreenshot(win), await chromiumScreenshot(page, specimen, stack)];
      if (process.env.SHAPING_SHOTS) shots.forEach((png, i) => fs.writeFileSync(`${process.env.SHAPING_SHOTS}/${specimen.name.replace(/\W+/g, '-')}-${i ? 'chromium' : 'window'}.png`, png));
      const figures = compare(...shots);
      const detail = `${stack.families}: ${JSON.stringify(figures)}`;
      assert.ok(Math.abs(figures.width - 1) < 0.08 && Math.abs(figures.height - 1) < 0.08, `same ink box (${detail})`);
      assert.ok(figures.overlap > 0.8, `same shape (${detail})`);
    });
  }

  // WebKit shapes each font run on its own, so a word whose letters come from
  // two faces falls apart into isolated letters; Urdu text is set whole in
  // the Urdu stack wherever it appears.
  test('an Urdu word stays one joined word', async () => {
    await drawInWindow(win, { lang: 'ur', text: 'پہنچتی' });
    const raster = greyRaster(await windowScreenshot(win));
    assert.equal(inkColumnRuns(raster, inkBox(raster)), 1);
  });
});
