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

/** Saves the first two volumes of a multi-volume work through the picker, then removes the second. */
export async function bookPageSavesChosenVolumes(engine, { slug, id, bookDir }) {
  await engine.open(`/?route=${encodeURIComponent('/books/' + slug)}`);
  const outcome = await engine.run(async () => {
    const until = async (check, ms = 20000) => {
      const end = Date.now() + ms;
      while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
      return false;
    };
    await until(() => window.storageManager && window.storageManager.isReady && document.querySelector('#book-page-offline:not([disabled])'));
    const button = document.querySelector('#book-page-offline');
    button.click();
    if (!(await until(() => document.querySelector('#picker-volumes-list input[data-volume-number]')))) return { picker: false };
    const boxes = [...document.querySelectorAll('#picker-volumes-list input[data-volume-number]')];
    for (const box of boxes.slice(2)) box.click();
    const chosen = boxes.slice(0, 2).map((b) => Number(b.dataset.volumeNumber));
    document.querySelector('#picker-save-selected').click();
    const saved = await until(() => button.classList.contains('cached') && !button.classList.contains('downloading'), 30000);
    return { picker: true, saved, chosen, offered: boxes.length };
  });
  assert.ok(outcome.picker, 'the volume picker opened');
  assert.ok(outcome.saved, 'the chosen volumes were saved');
  assert.ok(outcome.offered >= 3);
  const files = () => fs.readdirSync(bookDir).filter((n) => n.startsWith(`${id}_v`)).sort();
  assert.deepEqual(files(), outcome.chosen.map((n) => `${id}_v${n}.pdf`));
  await engine.run((storeId) => window.handleRemoveOffline(storeId), `${id}_v${outcome.chosen[1]}`);
  assert.deepEqual(files(), [`${id}_v${outcome.chosen[0]}.pdf`]);
  await engine.run((workId) => window.handleRemoveOffline(workId, null, { multiVolume: true }), id);
  assert.deepEqual(files(), []);
}
