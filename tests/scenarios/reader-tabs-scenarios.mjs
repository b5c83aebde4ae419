// Reader tabs, the reading queue and the main page's PDF utility, the same in
// the window (WebDriver) and in the browser mode (Playwright). Each scenario
// takes `open(path)`, `run(fn, arg)` (a self-contained async function
// evaluated in the page) and, where it needs one, `stopServer()`.
import assert from 'node:assert/strict';

/** Polls `fn` in the page until it answers something truthy; navigation in between is waited out. */
export async function waitInPage(run, fn, arg, { timeoutMs = 30000, what = 'the page', until = Boolean } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await run(fn, arg);
      if (until(last)) return last;
    } catch (error) { last = error; }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${last?.message ?? JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** The main page at a route, with its queue functions ready and no reader session. */
async function libraryWithEmptyQueue({ open, run }, route = '/library') {
  await open(`/?route=${encodeURIComponent(route)}`);
  await waitInPage(run, async () => typeof window.queueInReader === 'function' && document.readyState === 'complete', null, { what: 'the main page' });
  await run(async () => { sessionStorage.removeItem('vl_tabs_v1'); window.refreshOpenBooksCount(); });
}

/** The reader's tabs once booted: ids, statuses and whether page 1 of the one on screen is drawn. */
const readerTabs = async () => {
  if (!location.pathname.startsWith('/vlereader/') || !window.Tabs || document.readyState !== 'complete') return null;
  const strip = [...document.querySelectorAll('#vl-tabs .vl-tab')].map((el) => ({
    id: el.dataset.tabId, title: el.querySelector('.vl-tab-title').textContent,
    active: el.classList.contains('active'), failed: el.classList.contains('failed'), loading: el.classList.contains('loading'),
  }));
  const drawn = Boolean(document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"] canvas'));
  const error = document.querySelector('.vl-error-message')?.textContent ?? null;
  return { strip, drawn, error, stored: sessionStorage.getItem('vl_tabs_v1'), href: location.href };
};

/** The open-books button of the library's tab bar: its count, and whether a person sees it. */
const queueButtonState = async (selector) => {
  const button = document.querySelector(selector);
  if (!button) return { missing: true };
  const box = button.getBoundingClientRect();
  const style = getComputedStyle(button);
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return {
    count: button.querySelector('.reading-queue-count')?.textContent ?? null,
    disabled: button.disabled,
    visible: box.width > 0 && box.height > 0 && style.display !== 'none' && style.visibility !== 'hidden' && Number(style.opacity) > 0,
    uncovered: Boolean(hit && button.contains(hit)),
    opacity: Number(style.opacity),
    badgeShown: getComputedStyle(button.querySelector('.reading-queue-count')).display !== 'none',
  };
};

/**
 * Books queued in the library open together in the reader; a warm tab comes
 * back drawn; closing a tab shows in the library's count after Back; the
 * session survives a reload; closing the last tab ends it and leaves.
 * @param {{slug: string, title: string}[]} books three books of the library
 */
export async function queueHandsOverToReaderTabs(engine, books) {
  const { run } = engine;
  await libraryWithEmptyQueue(engine);
  assert.deepEqual(await run(queueButtonState, '#reading-queue-btn'), {
    count: '', disabled: true, visible: true, uncovered: true, opacity: 0.5, badgeShown: false,
  });
  const queued = await run(async (books) => books.map((b) => window.queueInReader({ slug: b.slug }, b.title)), books);
  assert.deepEqual(queued, [true, true, true]);
  assert.equal(await run(async (b) => window.queueInReader({ slug: b.slug }, b.title), books[0]), true, 'queueing again re-activates');
  const shown = await run(queueButtonState, '#reading-queue-btn');
  assert.deepEqual(shown, { count: '3', disabled: false, visible: true, uncovered: true, opacity: 1, badgeShown: true });

  // "Open Books": the reader with every queued book, the last queued one active.
  await run(async () => { setTimeout(() => document.getElementById('reading-queue-btn').click(), 0); });
  let tabs = await waitInPage(run, readerTabs, null, { until: (t) => t?.drawn, what: 'the reader with its tabs' });
  // A drawn book takes its tab title from its own metadata, which begins with the work's title.
  tabs.strip.forEach((t, i) => assert.ok(t.title.startsWith(books[i].title), `${t.title} / ${books[i].title}`));
  assert.deepEqual(tabs.strip.map((t) => t.active), [true, false, false], 'the book queued last (again) is active');

  // The strip as a person sees it: every tab title and close button on screen
  // and not covered; the "+" menu opens below its button.
  const seen = await run(async () => {
    const uncovered = (el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility === 'visible' && el.contains(hit);
    };
    const parts = [...document.querySelectorAll('#vl-tabs .vl-tab-title, #vl-tabs .vl-tab-close, #btn-tab-add')].map(uncovered);
    document.getElementById('btn-tab-add').click();
    const menu = document.getElementById('tab-add-menu');
    const menuShown = uncovered(menu.querySelector('[data-action="open-library"]'))
      && menu.getBoundingClientRect().top >= document.getElementById('btn-tab-add').getBoundingClientRect().bottom;
    document.body.click();
    return { parts, menuShown, menuClosed: menu.hidden };
  });
  assert.deepEqual(seen, { parts: [true, true, true, true, true, true, true], menuShown: true, menuClosed: true });

  // Another tab, then back: the first comes back warm, drawn at once.
  await run(async () => document.querySelector('#vl-tabs .vl-tab:nth-child(2) .vl-tab-title').click());
  await waitInPage(run, readerTabs, null, { until: (t) => t?.drawn, what: 'the second book' });
  const warm = await run(async () => {
    document.querySelector('#vl-tabs .vl-tab:nth-child(1) .vl-tab-title').click();
    // Synchronously after the click: the parked column is live again.
    return Boolean(document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap canvas'));
  });
  assert.equal(warm, true, 'a warm tab shows its drawn pages at once');

  // Close the third tab; the library's count follows after Back.
  await run(async () => document.querySelector('#vl-tabs .vl-tab:nth-child(3) .vl-tab-close').click());
  tabs = await run(readerTabs);
  assert.equal(tabs.strip.length, 2);
  assert.equal(JSON.parse(tabs.stored).tabs.length, 2);
  await run(async () => { setTimeout(() => history.back(), 0); });
  await waitInPage(run, async () => !location.pathname.startsWith('/vlereader/') && document.querySelector('#reading-queue-btn .reading-queue-count')?.textContent === '2', null, { what: 'the library showing 2 open books' });

  // Back to the reader and a reload: the same two tabs.
  await run(async () => { setTimeout(() => document.getElementById('reading-queue-btn').click(), 0); });
  await waitInPage(run, readerTabs, null, { until: (t) => t?.drawn, what: 'the reader again' });
  await run(async () => { setTimeout(() => location.reload(), 0); });
  await new Promise((r) => setTimeout(r, 300));
  tabs = await waitInPage(run, readerTabs, null, { until: (t) => t?.drawn, what: 'the reloaded reader' });
  assert.deepEqual(tabs.strip.map((t, i) => [t.title.startsWith(books[i].title), t.active]), [[true, true], [true, false]]);

  // Closing both ends the session and leaves the reader.
  await run(async () => document.querySelector('#vl-tabs .vl-tab:nth-child(2) .vl-tab-close').click());
  await run(async () => { setTimeout(() => document.querySelector('#vl-tabs .vl-tab .vl-tab-close').click(), 0); });
  const after = await waitInPage(run, async () => !location.pathname.startsWith('/vlereader/') && document.readyState === 'complete'
    && { stored: sessionStorage.getItem('vl_tabs_v1'), count: document.querySelector('#reading-queue-btn .reading-queue-count')?.textContent, disabled: document.getElementById('reading-queue-btn')?.disabled },
  null, { what: 'the library after the last tab closed' });
  assert.deepEqual(after, { stored: null, count: '', disabled: true });
}

/**
 * With the server stopped: a queued book that is saved opens from the device;
 * one that is not saved shows its error in its own tab while the other keeps
 * working. `saved` is saved first (with the server up) under an id of its own.
 */
export async function offlineSavedOpensUnsavedFailsAlone(engine, { saved, unsaved }) {
  const { run, open, stopServer } = engine;
  await open('/vlereader/');
  const size = await waitInPage(run, async ({ id, url, slug, title }) => {
    if (!window.initStorageManager) return 0;
    await window.initStorageManager();
    const bytes = await window.storageManager.saveForOfflineViewFromUrl(id, url, { title, slug }, () => {});
    await window.storageManager.index._flush();
    return bytes;
  }, saved, { what: 'the book to be saved' });
  assert.ok(size > 0);
  await stopServer();
  await libraryWithEmptyQueue(engine);
  await run(async ({ saved, unsaved }) => {
    window.queueInReader({ slug: saved.slug }, saved.title);
    window.queueInReader({ slug: unsaved.slug }, unsaved.title);
    setTimeout(() => window.openReaderWithQueue(), 0);
  }, { saved, unsaved });
  const failing = await waitInPage(run, readerTabs, null, { until: (t) => t?.error, what: 'the unsaved book failing' });
  assert.equal(failing.error, 'تعذّر فتح الكتاب · Could not open this book');
  assert.deepEqual(failing.strip.map((t) => [t.active, t.failed]), [[false, false], [true, true]]);
  await run(async () => document.querySelector('#vl-tabs .vl-tab:nth-child(1) .vl-tab-title').click());
  const opened = await waitInPage(run, readerTabs, null, { until: (t) => t?.drawn, what: 'the saved book from the device' });
  assert.deepEqual(opened.strip.map((t) => [t.active, t.failed]), [[true, false], [false, true]]);
  const from = await run(async () => ({ ranged: Boolean(ReaderState.pdfSource?.storageRange), key: ReaderState.bookKey }));
  assert.deepEqual(from, { ranged: true, key: `slug:${saved.slug}` });
}

/**
 * A cover made by the main page's PDF utility matches page 1 as the reader
 * draws it: both brought down to 48 × 64 grey levels. Answers their
 * correlation, and the cover's with another book's page 1.
 */
export async function coverMatchesFirstPage({ open, run }, { url, otherUrl }) {
  await open('/?route=%2Flibrary');
  const cover = await waitInPage(run, async (url) => {
    if (!window.pdfReaderUtil) return null;
    const blob = await (await fetch(url)).blob();
    const dataUrl = await window.pdfReaderUtil.extractCoverImage(blob);
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
    canvas.getContext('2d').drawImage(img, 0, 0);
    // Area averages: scaling by drawImage samples thin strokes and aliases.
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const levels = new Array(48 * 64).fill(0);
    const counts = new Array(48 * 64).fill(0);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
      const cell = Math.floor((y * 64) / height) * 48 + Math.floor((x * 48) / width);
      const i = (y * width + x) * 4;
      levels[cell] += (data[i] + data[i + 1] + data[i + 2]) / 3;
      counts[cell]++;
    }
    return { jpeg: dataUrl.startsWith('data:image/jpeg'), width: img.naturalWidth, levels: levels.map((v, i) => v / counts[i]) };
  }, url, { what: 'the cover' });
  assert.ok(cover.jpeg, 'the cover is a JPEG of page 1');
  const pageLevels = async (pdf) => {
    await open(`/vlereader/?pdf=${encodeURIComponent(pdf)}`);
    return waitInPage(run, async () => {
      const page = document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"] canvas');
      if (!page) return null;
      const { data, width, height } = page.getContext('2d').getImageData(0, 0, page.width, page.height);
      const levels = new Array(48 * 64).fill(0);
      const counts = new Array(48 * 64).fill(0);
      for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
        const cell = Math.floor((y * 64) / height) * 48 + Math.floor((x * 48) / width);
        const i = (y * width + x) * 4;
        levels[cell] += (data[i] + data[i + 1] + data[i + 2]) / 3;
        counts[cell]++;
      }
      return levels.map((v, i) => v / counts[i]);
    }, null, { what: 'page 1 in the reader' });
  };
  const same = await pageLevels(url);
  const other = await pageLevels(otherUrl);
  // Pearson correlation of the grey levels: a title page is mostly white, so
  // where the ink lies tells pages apart, not the mean difference.
  const correlation = (a, b) => {
    const mean = (x) => x.reduce((s, v) => s + v, 0) / x.length;
    const ma = mean(a);
    const mb = mean(b);
    let ab = 0; let aa = 0; let bb = 0;
    a.forEach((v, i) => { ab += (v - ma) * (b[i] - mb); aa += (v - ma) ** 2; bb += (b[i] - mb) ** 2; });
    return ab / Math.sqrt(aa * bb || 1);
  };
  return { coverWidth: cover.width, same: correlation(cover.levels, same), other: correlation(cover.levels, other) };
}
