// The desktop window itself: WebKitGTK under Xvfb, driven by WebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as scenarios from '../scenarios/host-scenarios.mjs';
import { tempDir } from '../support/processes.mjs';
import { startWindow, windowProcess } from './window-harness.mjs';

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
  test('file names keep their percent signs', () => scenarios.fileNamesKeepTheirPercentSigns(run));
  test('navigator.storage and OPFS are available', () => scenarios.storageApisAreAvailable(run));
  test('the book store streams pieces and reads ranges', () => scenarios.bookStoreStreamsPiecesAndReadsRanges(run));

  test('the window refuses to navigate to another origin', async () => {
    await run(async () => { location.href = 'https://example.com/'; });
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await win.wd('GET', '/url'), /^safhar-app:\/\/app\//);
  });

  test('a screenshot of the window is not blank', async () => {
    const png = win.screenshot();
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

describe('closing the window', () => {
  const dataHome = tempDir('safhar-close');
  after(() => fs.rmSync(dataHome, { recursive: true, force: true }));

  test('a page holding unsaved work is asked before the window closes; staying keeps it open', async () => {
    const win = await startWindow();
    const wm = (...args) => execFileSync('wmctrl', args, { env: { ...process.env, DISPLAY: win.display } }).toString();
    try {
      // What the writer answers while it holds unsaved text; set once the application has
      // started (its script runs after the first frame and installs its own answer).
      await win.run(async () => {
        for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      });
      await win.run(() => { window.__safharCloseQuestion = () => JSON.stringify({ title: 'Unsaved <b>work</b>', question: 'Leave?', leave: 'Leave', stay: 'Stay' }); });
      const pid = windowProcess(win.dataHome);
      wm('-c', 'Safhar Library');
      let listed = '';
      for (let i = 0; i < 100 && !listed.includes('Unsaved <b>work</b>'); i += 1) {
        await new Promise((r) => setTimeout(r, 50));
        listed = wm('-l');
      }
      assert.match(listed, /Unsaved <b>work<\/b>/, 'the question is shown in its own dialog, its title as text');
      // Closing the dialog itself is "stay": the window and its page live on.
      wm('-c', 'Unsaved <b>work</b>');
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(windowProcess(win.dataHome), pid);
      assert.equal(await win.run(() => document.readyState), 'complete');

      // Nothing unsaved any more: the window closes without a question.
      await win.run(() => { window.__safharCloseQuestion = () => ''; });
      wm('-c', 'Safhar Library');
      const deadline = Date.now() + 10000;
      while (windowProcess(win.dataHome) === pid) {
        assert.ok(Date.now() < deadline, 'the application ends after its window closes');
        await new Promise((r) => setTimeout(r, 50));
      }
    } finally {
      await win.stop();
    }
  });

  test('a book saved just before the close is there after a restart, with its index entry; the theme follows the desktop', async () => {
    let win = await startWindow({ dataHome });
    try {
      const before = await win.run(async () => {
        for (let i = 0; i < 200 && !(window.storageManager && window.storageManager.isReady); i += 1) await new Promise((r) => setTimeout(r, 50));
        const saved = await window.storageManager.saveForOfflineView('91', new Blob(['%PDF-closing']), { title: 'قبل الإغلاق' });
        return { saved, theme: await window.__SAFHAR__.window.theme() };
      });
      assert.deepEqual(before, { saved: true, theme: 'light' });
      // The window manager's close, as the title bar's button sends it, at once.
      const pid = windowProcess(dataHome);
      assert.ok(pid, 'the application runs');
      execFileSync('wmctrl', ['-c', 'Safhar Library'], { env: { ...process.env, DISPLAY: win.display } });
      const deadline = Date.now() + 10000;
      while (windowProcess(dataHome) === pid) {
        assert.ok(Date.now() < deadline, 'the application ends after its window closes');
        await new Promise((r) => setTimeout(r, 50));
      }
    } finally {
      await win.stop();
    }

    // The desktop now prefers dark.
    const config = path.join(dataHome, 'config');
    fs.mkdirSync(path.join(config, 'gtk-3.0'), { recursive: true });
    fs.writeFileSync(path.join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
    win = await startWindow({ dataHome, env: { XDG_CONFIG_HOME: config } });
    try {
      const afterRestart = await win.run(async () => {
        for (let i = 0; i < 200 && !(window.storageManager && window.storageManager.isReady); i += 1) await new Promise((r) => setTimeout(r, 50));
        const m = window.storageManager;
        const source = await m.getBookRangeSource('91');
        return {
          title: (m.index.lookup('91') || {}).title || null,
          text: source ? new TextDecoder().decode(await source.read(0, 12)) : null,
          theme: await window.__SAFHAR__.window.theme(),
        };
      });
      assert.deepEqual(afterRestart, { title: 'قبل الإغلاق', text: '%PDF-closing', theme: 'dark' });
    } finally {
      await win.stop();
    }
  });
});
