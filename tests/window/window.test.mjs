// The desktop window itself: WebKitGTK under Xvfb, driven by WebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as scenarios from '../scenarios/host-scenarios.mjs';
import { startWindow } from './window-harness.mjs';

describe('the application window', () => {
  let win;
  const run = (fn, arg) => win.run(fn, arg);
  before(async () => { win = await startWindow(); });
  after(async () => win && win.stop());

  test('opens maximised on the embedded entry document', async () => {
    assert.equal(await win.wd('GET', '/url'), 'safhar-app://app/index.html');
    assert.equal(await win.wd('GET', '/title').then(() => true), true);
    const state = await run(async () => ({
      maximised: await window.__SAFHAR__.window.isMaximized(),
      title: await window.__SAFHAR__.window.title(),
      width: window.innerWidth,
    }));
    assert.equal(state.maximised, true);
    assert.equal(state.title, 'Safhar Library — المكتبة الإسلامية الرقمية');
    assert.ok(state.width > 1280, `the maximised page is wider than the restored size (${state.width})`);
  });

  test('serves the entry document with its icons', () => scenarios.entryDocumentIsTheShell(run));
  test('the bridge answers', () => scenarios.bridgeAnswersApplicationInformation(run));
  test('refused calls fail on the page', () => scenarios.refusedCallsFailOnThePage(run));
  test('the file system works inside the book directory', () => scenarios.fileSystemWorksInsideTheBookDirectory(run));
  test('navigator.storage and OPFS are available', () => scenarios.storageApisAreAvailable(run));
  test('the book store streams pieces and reads ranges', () => scenarios.bookStoreStreamsPiecesAndReadsRanges(run));

  test('the window refuses to navigate to another origin', async () => {
    await run(async () => { location.href = 'https://example.com/'; });
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await win.wd('GET', '/url'), /^safhar-app:\/\/app\//);
  });

  test('a screenshot of the window is not blank', async () => {
    const png = Buffer.from(await win.wd('GET', '/screenshot'), 'base64');
    const file = path.join(win.dataHome, 'window.png');
    fs.writeFileSync(file, png);
    const deviation = Number(execFileSync('identify', ['-format', '%[fx:standard_deviation]', file], { encoding: 'utf8' }));
    assert.ok(deviation > 0.02, `the screenshot has content (standard deviation ${deviation})`);
  });
});

describe('the window without an application-data directory', () => {
  let win;
  before(async () => { win = await startWindow({ env: { XDG_DATA_HOME: '', HOME: 'not-absolute' } }); });
  after(async () => win && win.stop());

  test('still opens and loads the page; the file system refuses everything', async () => {
    assert.equal(await win.wd('GET', '/url'), 'safhar-app://app/index.html');
    await scenarios.entryDocumentIsTheShell((fn, arg) => win.run(fn, arg));
    const outcome = await win.run(async () => window.__SAFHAR__.fs.exists('safhar-books', { baseDir: 'AppData' }).then(
      (v) => ({ ok: v }), (e) => ({ error: String(e) })));
    assert.match(outcome.error, /application-data directory is unknown/);
  });
});
