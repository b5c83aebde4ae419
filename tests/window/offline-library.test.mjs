// The offline library in the real window, over the real book directory:
// files removed or added behind the application's back are what the shelf
// shows once the screen is opened, and the shelf is actually on screen; the
// engine's temporary files stay in the application's own folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startWindow } from './window-harness.mjs';

const engineTempFiles = () => fs.readdirSync('/tmp').filter((n) => n.startsWith('FileSystemWritableStream-'));

let win;
let tempBefore;
before(async () => { tempBefore = new Set(engineTempFiles()); win = await startWindow(); });
after(async () => win && win.stop());

test('the shelf agrees with the book directory after files change behind the application', async () => {
  const saved = await win.run(async () => {
    for (let i = 0; i < 200 && !(window.storageManager && window.storageManager.isReady); i += 1) await new Promise((r) => setTimeout(r, 50));
    const m = window.storageManager;
    const pdf = (text) => new Blob(['%PDF-1.4\n' + text]);
    const results = [
      await m.saveForOfflineView('31', pdf('single'), { title: 'كتاب مفرد', author: 'مؤلف', category: 'فقه', deathYear: '505' }),
      await m.saveForOfflineView('32_v1', pdf('one'), { title: 'كتاب مجلدات', groupId: '32', isMultiVolume: true, volumeNumber: 1, volumes: 2 }),
      await m.saveForOfflineView('32_v2', pdf('two'), { title: 'كتاب مجلدات', groupId: '32', isMultiVolume: true, volumeNumber: 2, volumes: 2 }),
    ];
    return results;
  });
  assert.deepEqual(saved, [true, true, true]);

  const bookDir = path.join(win.dataHome, 'app.safhar.desktop', 'safhar-books');
  fs.unlinkSync(path.join(bookDir, '31.pdf'));
  fs.unlinkSync(path.join(bookDir, '32_v1.pdf'));
  fs.writeFileSync(path.join(bookDir, 'by-hand.pdf'), '%PDF-1.4\nadded by hand, 37 bytes');
  const onDisk = fs.readdirSync(bookDir).filter((n) => n.endsWith('.pdf')).reduce((sum, n) => sum + fs.statSync(path.join(bookDir, n)).size, 0);

  const shelf = await win.run(async (bytes) => {
    window.navigateToPath('/offline');
    const rows = () => [...document.querySelectorAll('#local-books-list-container > .book-row')];
    for (let i = 0; i < 200; i += 1) {
      const ids = rows().map((r) => r.dataset.bookId).sort();
      if (ids.join() === '32,by-hand' && document.getElementById('opfs-disk-bytes').textContent === bytes
        && document.getElementById('opfs-book-count').textContent === '2') break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const first = rows()[0];
    const box = first ? first.getBoundingClientRect() : null;
    const hit = box ? document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) : null;
    const entry = [...document.querySelectorAll('#local-books-list-container > .book-row')].find((r) => r.dataset.bookId === '32').__shelfItem.entry;
    return {
      ids: rows().map((r) => r.dataset.bookId).sort(),
      titles: rows().map((r) => r.querySelector('.book-row-title').textContent).sort(),
      volumes: entry.savedVolumeNumbers,
      count: document.getElementById('opfs-book-count').textContent,
      bytes: document.getElementById('opfs-disk-bytes').textContent,
      visible: Boolean(box && box.height > 20 && hit && first.contains(hit)),
    };
  }, `${onDisk} B`);
  assert.deepEqual(shelf.ids, ['32', 'by-hand']);
  assert.deepEqual(shelf.titles, ['Untitled book', 'كتاب مجلدات (2 أجزاء)']);
  assert.deepEqual(shelf.volumes, [2], 'the work keeps its other volume');
  assert.equal(shelf.count, '2');
  assert.equal(shelf.bytes, `${onDisk} B`);
  assert.ok(shelf.visible, 'the first row is on screen and not covered');

  // Every save of the saved-book index wrote its files through the engine's
  // writable streams, whose temporary copies WebKitGTK leaves behind: in the
  // application's own owner-only folder, emptied at each start, not in /tmp.
  const ownTemp = path.join(win.dataHome, 'app.safhar.desktop', 'EBWebView', 'tmp');
  assert.equal(fs.statSync(ownTemp).mode & 0o777, 0o700);
  assert.deepEqual(engineTempFiles().filter((n) => !tempBefore.has(n)), [], 'no temporary file of the engine in /tmp');
});
