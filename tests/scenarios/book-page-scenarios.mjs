// The book page and its save button, as either front end runs them: the
// host downloads the book itself, reports progress as events, and the page
// draws the button saved; removing it takes the file away again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

/** `engine`: { open(path), run(fn, arg) }; `bookDir`: the host's book directory. */
export async function bookPageSavesAndRemoves(engine, { slug, id, bookDir }) {
  await engine.open(`/?route=${encodeURIComponent('/books/' + slug)}`);
  const saved = await engine.run(async () => {
    const until = async (check, ms = 20000) => {
      const end = Date.now() + ms;
      while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
      return false;
    };
    await until(() => window.storageManager && window.storageManager.isReady && document.querySelector('#book-page-offline:not([disabled])'));
    const button = document.querySelector('#book-page-offline');
    const progress = [];
    new MutationObserver(() => {
      if (button.classList.contains('downloading')) progress.push(Number(button.style.getPropertyValue('--progress')));
    }).observe(button, { attributes: true, attributeFilter: ['style', 'class'] });
    const box = button.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    button.click();
    const done = await until(() => button.classList.contains('cached'));
    return { done, seen: box.width > 0 && button.contains(hit), progress, label: button.querySelector('span').textContent, savedText: window.t('book.opfsSavedTitle') };
  });
  assert.ok(saved.seen, 'the save button is visible and uncovered');
  assert.ok(saved.done, 'the book was saved');
  assert.equal(saved.label, saved.savedText);
  assert.ok(saved.progress.length >= 1 && saved.progress.every((p, i) => i === 0 || p >= saved.progress[i - 1]), `progress ${saved.progress}`);
  assert.ok(fs.statSync(path.join(bookDir, `${id}.pdf`)).size > 1000);

  const removed = await engine.run(async () => {
    const button = document.querySelector('#book-page-offline');
    button.click();
    const end = Date.now() + 10000;
    while (Date.now() < end && button.classList.contains('cached')) await new Promise((r) => setTimeout(r, 50));
    return !button.classList.contains('cached');
  });
  assert.ok(removed, 'the book was removed');
  assert.equal(fs.existsSync(path.join(bookDir, `${id}.pdf`)), false);
  assert.deepEqual(fs.readdirSync(bookDir).filter((n) => n.endsWith('.part')), []);
}
