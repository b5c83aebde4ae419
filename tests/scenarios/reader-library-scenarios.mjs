// The public library, the save button and the shelf inside the reader, the
// same in the window (WebDriver) and in the browser mode (Playwright). Each
// scenario takes `open(path)`, `run(fn, arg)` (a self-contained async function
// evaluated in the page) and `stopServer()`.
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { waitInPage } from './reader-tabs-scenarios.mjs';

/** Whether an element is on screen for a person: a box, shown, and not covered at its centre. */
export const seenInPage = (selector) => {
  const el = document.querySelector(selector);
  if (!el) return { missing: true };
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return {
    visible: box.width > 8 && box.height > 8 && style.display !== 'none' && style.visibility !== 'hidden' && Number(style.opacity) > 0,
    uncovered: Boolean(hit && (hit === el || el.contains(hit))),
  };
};

/** The reader with no tabs, its library and shelf ready. */
export async function emptyReader({ open, run }) {
  await open('/vlereader/');
  // Ending the session (not only removing its record) keeps the page from
  // writing its tabs back as it unloads.
  await waitInPage(run, async () => (window.Tabs && document.readyState === 'complete' ? (window.Tabs._endSession(), true) : null), null, { what: 'the reader' });
  await open('/vlereader/');
  await waitInPage(run, async () => document.readyState === 'complete' && window.Library && window.Shelf && window.Tabs ? true : null, null, { what: 'the reader' });
}

/** Opens the "+" menu and chooses one of its two entries. */
export async function chooseFromTabMenu(run, action) {
  await run(async (which) => {
    document.getElementById('btn-tab-add').click();
    document.querySelector(`#tab-add-menu [data-action="${which}"]`).click();
  }, action);
}

/**
 * Without leaving the reader: finds a book by a query with another letter form,
 * opens it in a new tab, saves it with the top-bar button (progress, then the
 * saved mark, the file on disk), finds it on the shelf, and reads it from
 * there with the library server stopped.
 */
export async function findOpenSaveAndReadOffline(engine, { query, slug, title, bookDir, stopServer }) {
  const { run } = engine;
  await emptyReader(engine);
  await chooseFromTabMenu(run, 'open-library');
  const modal = await waitInPage(run, async () => {
    const overlay = document.getElementById('library-overlay');
    if (overlay.hidden || !document.querySelector('#vl-lib-list .vl-lib-book')) return null;
    const el = document.querySelector('#library-overlay .vl-modal');
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + 20);
    return { rows: document.querySelectorAll('#vl-lib-list .vl-lib-book').length, more: !document.getElementById('vl-lib-more').hidden, uncovered: el.contains(hit), width: box.width };
  }, null, { what: 'the library modal' });
  assert.equal(modal.rows, 30, 'the first page of books');
  assert.ok(modal.more, 'more books can be loaded');
  assert.ok(modal.uncovered && modal.width > 300, 'the modal is on top and wide enough to read');

  await run(async (q) => {
    const input = document.getElementById('vl-lib-search-input');
    input.value = q;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, query);
  const found = await waitInPage(run, async (slugWanted) => {
    const rows = [...document.querySelectorAll('#vl-lib-list .vl-lib-book')];
    const row = rows.find((r) => r.dataset.slug === slugWanted);
    return row ? { count: rows.length, name: row.querySelector('.vl-lib-name').textContent } : null;
  }, slug, { what: 'the search answer' });
  assert.equal(found.name, title);

  await run(async (slugWanted) => document.querySelector(`#vl-lib-list .vl-lib-book[data-slug="${slugWanted}"]`).click(), slug);
  const opened = await waitInPage(run, async () => {
    const book = await (async () => {
      const canvas = document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"] canvas');
      if (!canvas || !window.ReaderState?.pdfDocument || window.Tabs.resolving) return null;
      const button = document.getElementById('btn-opfs-save');
      return { source: ReaderState.tabBook, saveHidden: button.hidden, libraryHidden: document.getElementById('library-overlay').hidden, tabs: document.querySelectorAll('#vl-tabs .vl-tab').length };
    })();
    return book && !book.saveHidden ? book : null;
  }, null, { what: 'the book in its tab with its save button' });
  assert.equal(opened.source.slug, slug);
  assert.ok(opened.libraryHidden, 'the library closed');
  assert.equal(opened.tabs, 1);
  const buttonSeen = await run(async () => {
    const el = document.getElementById('btn-opfs-save');
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.width > 8 && getComputedStyle(el).display !== 'none' && (hit === el || el.contains(hit));
  });
  assert.ok(buttonSeen, 'the save button is visible and not covered');

  const saving = await run(async () => {
    const button = document.getElementById('btn-opfs-save');
    const seen = new Set();
    const watch = new MutationObserver(() => {
      if (button.classList.contains('saving')) seen.add('saving');
      if (button.dataset.progress) seen.add('progress');
    });
    watch.observe(button, { attributes: true });
    button.click();
    const end = Date.now() + 60000;
    while (Date.now() < end && !button.classList.contains('cached')) await new Promise((r) => setTimeout(r, 50));
    watch.disconnect();
    return { cached: button.classList.contains('cached'), disabled: button.disabled, seen: [...seen], toast: document.getElementById('vl-toast')?.textContent ?? null };
  });
  assert.ok(saving.cached, `the button shows the book saved (${JSON.stringify(saving)})`);
  assert.ok(saving.seen.includes('saving'), 'the button showed the save running');
  assert.equal(saving.disabled, false);
  if (bookDir) assert.ok(fs.existsSync(`${bookDir}/${slug}.pdf`), 'the book is on disk');

  await chooseFromTabMenu(run, 'open-offline');
  const shelf = await waitInPage(run, async () => {
    const rows = [...document.querySelectorAll('#shelf-list .vl-shelf-row')];
    if (!rows.length) return null;
    const el = document.querySelector('#shelf-overlay .vl-modal');
    const box = el.getBoundingClientRect();
    return { rows: rows.map((r) => [r.dataset.id, r.querySelector('.vl-shelf-name').textContent]), visible: box.width > 300 && box.height > 100 };
  }, null, { what: 'the shelf' });
  assert.deepEqual(shelf.rows.filter(([id]) => id === slug), [[slug, title]]);
  assert.ok(shelf.visible);

  await stopServer();
  await emptyReader(engine);
  await chooseFromTabMenu(run, 'open-offline');
  await waitInPage(run, async (id) => ({
    found: Boolean(document.querySelector(`#shelf-list .vl-shelf-row[data-id="${id}"]`)),
    shelf: document.getElementById('shelf-list').textContent.slice(0, 300),
  }), slug, { what: 'the shelf row', until: (answer) => answer?.found });
  await run(async (id) => document.querySelector(`#shelf-list .vl-shelf-row[data-id="${id}"] .vl-shelf-open`).click(), slug);
  const offline = await waitInPage(run, async () => {
    const canvas = document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"] canvas');
    if (!canvas || !window.ReaderState?.pdfDocument || window.Tabs.resolving) return null;
    return { source: ReaderState.tabBook, saveHidden: document.getElementById('btn-opfs-save').hidden, shelfHidden: document.getElementById('shelf-overlay').hidden };
  }, null, { what: 'the saved book, offline' });
  assert.deepEqual(offline.source, { opfs: slug });
  assert.ok(offline.saveHidden, 'a book read from its saved copy has no save button');
  assert.ok(offline.shelfHidden, 'the shelf closed');
}
