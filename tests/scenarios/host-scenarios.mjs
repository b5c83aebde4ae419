// Scenarios about the host that run the same in the window (WebDriver) and in
// the browser mode (Playwright). Each takes `run(fn, arg)`, which evaluates a
// self-contained async function in the page and answers its JSON result.
import assert from 'node:assert/strict';

export async function bridgeAnswersApplicationInformation(run) {
  const info = await run(async () => ({
    name: await window.__SAFHAR__.app.getName(),
    version: await window.__SAFHAR__.app.getVersion(),
    identifier: await window.__SAFHAR__.app.getIdentifier(),
    secure: window.isSecureContext,
  }));
  assert.deepEqual(info, { name: 'Safhar Library', version: '1.0.2', identifier: 'app.safhar.desktop', secure: true });
}

export async function refusedCallsFailOnThePage(run) {
  const outcome = await run(async () => {
    const attempt = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: String(e) }));
    const bridge = window.__SAFHAR__;
    return {
      unknownCommand: await attempt(bridge.core.invoke('book_format_disk', {})),
      outsideScope: await attempt(bridge.fs.readFile('../EBWebView/Cookies', { baseDir: 'AppData' })),
      absolutePath: await attempt(bridge.fs.readFile('/etc/passwd')),
      foreignOpener: await attempt(bridge.opener.openUrl('https://evil.example/api/auth/google')),
      frozen: (() => { try { window.__SAFHAR__ = null; } catch (e) { /* strict assignments throw */ } return !!window.__SAFHAR__; })(),
    };
  });
  assert.match(outcome.unknownCommand.error, /not allowed: cmd\.book_format_disk/);
  assert.match(outcome.outsideScope.error, /forbidden path/);
  assert.match(outcome.absolutePath.error, /forbidden path/);
  assert.match(outcome.foreignOpener.error, /may not open/);
  assert.equal(outcome.frozen, true, 'the page cannot replace the bridge');
}

export async function fileSystemWorksInsideTheBookDirectory(run) {
  const outcome = await run(async () => {
    const fs = window.__SAFHAR__.fs;
    const opts = { baseDir: 'AppData' };
    await fs.writeFile('safhar-books/scenario.bin', new Uint8Array([1, 2, 3, 250]), opts);
    const bytes = Array.from(await fs.readFile('safhar-books/scenario.bin', opts));
    const listed = (await fs.readDir('safhar-books', opts)).map((e) => e.name);
    await fs.remove('safhar-books/scenario.bin', opts);
    return { bytes, listed, after: await fs.exists('safhar-books/scenario.bin', opts) };
  });
  assert.deepEqual(outcome.bytes, [1, 2, 3, 250]);
  assert.ok(outcome.listed.includes('scenario.bin'));
  assert.equal(outcome.after, false);
}

export async function storageApisAreAvailable(run) {
  const outcome = await run(async () => {
    const estimate = await navigator.storage.estimate();
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle('probe.txt', { create: true });
    const writable = await handle.createWritable();
    await writable.write('opfs works');
    await writable.close();
    const text = await (await handle.getFile()).text();
    await root.removeEntry('probe.txt');
    return { quota: typeof estimate.quota, text, indexedDB: typeof indexedDB };
  });
  assert.deepEqual(outcome, { quota: 'number', text: 'opfs works', indexedDB: 'object' });
}

export async function entryDocumentIsTheShell(run) {
  const outcome = await run(async () => {
    // Each icon of the group is a real image of its size.
    const sizeOf = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(`${img.naturalWidth}x${img.naturalHeight}`);
      img.onerror = () => resolve('missing');
      img.src = src;
    });
    const icons = {};
    for (const src of ['/favicon.ico', '/favicon-32x32.png', '/icon-180.png', '/icon-192.png', '/logo-icon.png']) icons[src] = await sizeOf(src);
    // An .ico holds several sizes; which one an engine reports is its own choice.
    icons['/favicon.ico'] = /^(16|32|48)x\1$/.test(icons['/favicon.ico']) ? 'ico' : icons['/favicon.ico'];
    // pdf.js arrives after the first frame, published with its worker.
    for (let i = 0; i < 100 && !window.pdfjsLib; i++) await new Promise((r) => setTimeout(r, 50));
    return {
      pdfjs: window.pdfjsLib ? [typeof window.pdfjsLib.getDocument, window.pdfjsLib.GlobalWorkerOptions.workerSrc] : null,
      platform: document.documentElement.getAttribute('data-platform'),
      hasLibrary: !!document.getElementById('screen-library'),
      lucide: typeof window.lucide,
      icons,
    };
  });
  assert.deepEqual(outcome, {
    platform: 'desktop', hasLibrary: true, lucide: 'object', pdfjs: ['function', '/pdfjs/pdf.worker.min.mjs'],
    icons: { '/favicon.ico': 'ico', '/favicon-32x32.png': '32x32', '/icon-180.png': '180x180', '/icon-192.png': '192x192', '/logo-icon.png': '512x512' },
  });
}

export async function bookStoreStreamsPiecesAndReadsRanges(run) {
  const outcome = await run(async () => {
    const invoke = window.__SAFHAR__.core.invoke;
    const piece = (n, fill) => new Uint8Array(n).fill(fill);
    const a = await invoke('book_write_part', piece(3 * 1024 * 1024, 1), { headers: { 'x-book-id': 'scenario_v1', 'x-book-offset': '0' } });
    const b = await invoke('book_write_part', piece(1000, 2), { headers: { 'x-book-id': 'scenario_v1', 'x-book-offset': String(a) } });
    const twice = await invoke('book_write_part', piece(1000, 2), { headers: { 'x-book-id': 'scenario_v1', 'x-book-offset': String(a) } })
      .then(() => 'accepted', (e) => String(e));
    const size = await invoke('book_commit_part', { id: 'scenario_v1' });
    const range = new Uint8Array(await invoke('book_read_range', { id: 'scenario_v1', start: a - 2, end: a + 2 }));
    const clamped = (await invoke('book_read_range', { id: 'scenario_v1', start: size - 10, end: size + 100 })).byteLength;
    const removed = await invoke('book_delete', { id: 'scenario_v1' });
    return { a, b, twice, size, range: Array.from(range), clamped, removed, missing: await invoke('book_size', { id: 'scenario_v1' }) };
  });
  const first = 3 * 1024 * 1024;
  assert.equal(outcome.a, first);
  assert.equal(outcome.b, first + 1000);
  assert.match(outcome.twice, new RegExp(`piece at ${first} but ${first + 1000} bytes written`));
  assert.equal(outcome.size, first + 1000);
  assert.deepEqual(outcome.range, [1, 1, 2, 2]);
  assert.equal(outcome.clamped, 10);
  assert.equal(outcome.removed, true);
  assert.equal(outcome.missing, null);
}

export async function fileNamesKeepTheirPercentSigns(run) {
  // Header values are decoded once, whichever front end carries them.
  const names = await run(async () => {
    const fs = window.__SAFHAR__.fs;
    const opts = { baseDir: 'AppData' };
    for (const name of ['rate 100%.txt', 'a%41.txt']) await fs.writeFile(`safhar-books/${name}`, 'x', opts);
    const listed = (await fs.readDir('safhar-books', opts)).map((e) => e.name).filter((n) => n.endsWith('.txt')).sort();
    for (const name of listed) await fs.remove(`safhar-books/${name}`, opts);
    return listed;
  });
  assert.deepEqual(names, ['a%41.txt', 'rate 100%.txt']);
}
