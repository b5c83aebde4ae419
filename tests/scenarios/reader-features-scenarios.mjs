// Scenarios of what a reader adds to a book (drawn annotations, bookmarks,
// notes, the resume position, page modes), the same in the window (WebDriver)
// and in the browser mode (Playwright). Each takes `open(path)` and
// `run(fn, arg)` (a self-contained async function evaluated in the page);
// the saved-copy scenario also `stopServer()`.
import assert from 'node:assert/strict';
import { waitInPage } from './reader-tabs-scenarios.mjs';

/** The reader at `path`, once its current page is drawn and nothing is left to draw. */
export async function openSettled({ open, run }, path) {
  await open(path);
  await settled(run);
  // The scenarios read the chrome and the sidebar: they stay, rather than
  // hiding 4 s after the book was shown (the immersive scenario starts the
  // countdown itself).
  await run(async () => window.Features?.showChrome?.(false));
}

export async function settled(run) {
  const state = await waitInPage(run, async () => {
    if (document.querySelector('.vl-error-message')) return { error: document.querySelector('.vl-error-message').textContent };
    const drawn = window.ReaderState?.pdfDocument
      && document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${ReaderState.currentPage}"] canvas`);
    return drawn && !Toolbar.fitPending && PdfRenderer.isSettled() ? { ready: true } : null;
  }, null, { what: 'the book drawn' });
  assert.deepEqual(state, { ready: true });
}

/** Forgets everything the reader keeps (local and session), so a scenario starts clean. */
export async function forgetReaderData(engine) {
  await engine.open('/vlereader/');
  await engine.run(async () => {
    // The reader restores the last tab and writes the session again once booted.
    await new Promise((r) => setTimeout(r, 300));
    for (const key of Object.keys(localStorage)) if (key.startsWith('vl_')) localStorage.removeItem(key);
    window.Tabs?._endSession?.();
    sessionStorage.removeItem('vl_tabs_v1');
  });
}

/** Draws with a tool on a page through pointer events at page fractions (first point pressed, last released). */
export const drawOnPage = async ({ page, tool, points, color, text }) => {
  Annotations.setTool(tool);
  if (color) document.querySelector(`.vl-annot-color[data-color="${color}"]`).click();
  if (text !== undefined) window.prompt = () => text;
  const wrap = document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${page}"]`);
  const svg = wrap.querySelector('svg.vl-annot-svg');
  const box = svg.getBoundingClientRect();
  const at = ([x, y]) => ({ clientX: box.left + x * box.width, clientY: box.top + y * box.height });
  // What a person would press: the layer is on top while a tool is chosen.
  const first = at(points[0]);
  const hit = document.elementFromPoint(first.clientX, first.clientY);
  const onTop = Boolean(hit && (hit === svg || svg.contains(hit)));
  const fire = (type, p) => svg.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 7, isPrimary: true, button: 0, ...at(p) }));
  fire('pointerdown', points[0]);
  for (const p of points.slice(1)) fire('pointermove', p);
  if (tool === 'hl' || tool === 'pen') fire('pointerup', points[points.length - 1]);
  Annotations.setTool('none');
  return onTop;
};

/** Page n's drawn annotations as boxes in fractions of the page wrapper, with the pinned texts. */
export const annotationBoxes = async (page) => {
  const wrap = document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${page}"]`);
  if (!wrap) return null;
  const w = wrap.getBoundingClientRect();
  const rel = (el) => {
    const r = el.getBoundingClientRect();
    return [(r.left - w.left) / w.width, (r.top - w.top) / w.height, r.width / w.width, r.height / w.height].map((v) => Math.round(v * 100) / 100);
  };
  const note = wrap.querySelector('.vl-annot-note');
  const noteStyle = note && getComputedStyle(note);
  return {
    rects: [...wrap.querySelectorAll('svg.vl-annot-svg rect')].map(rel),
    lines: wrap.querySelectorAll('svg.vl-annot-svg polyline').length,
    notes: [...wrap.querySelectorAll('.vl-annot-note')].map((n) => n.textContent),
    noteAt: note ? [note.offsetLeft / wrap.clientWidth, note.offsetTop / wrap.clientHeight].map((v) => Math.round(v * 100) / 100) : null,
    noteVisible: Boolean(note && noteStyle.visibility === 'visible' && noteStyle.display !== 'none' && note.getBoundingClientRect().width > 0),
    canvas: Boolean(wrap.querySelector('canvas')),
  };
};

export const near = (a, b, what) => {
  assert.equal(a.length, b.length, what);
  a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) <= 0.015, `${what}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`));
};

/**
 * A highlight, a pen stroke and a pinned text on page 1, a bookmark and a
 * note (with markup in it) on page 2, then page 3: the drawings stay on the
 * same place of the page at another zoom and turned a quarter; after a reload
 * everything is back and the book resumes at page 3; another tab has none of
 * it, and coming back shows it again.
 */
export async function readerAdditionsSurvive(engine, { slug, otherSlug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const onTop = await run(drawOnPage, { page: 1, tool: 'hl', points: [[0.2, 0.3], [0.4, 0.32], [0.6, 0.35]] });
  assert.ok(onTop, 'the annotation layer takes the press while a tool is chosen');
  await run(drawOnPage, { page: 1, tool: 'pen', color: '#4dabf7', points: [[0.1, 0.6], [0.3, 0.65], [0.5, 0.6]] });
  await run(drawOnPage, { page: 1, tool: 'text', points: [[0.7, 0.8]], text: '  حاشية <b>x</b> ' });
  await run(drawOnPage, { page: 1, tool: 'hl', points: [[0.1, 0.1], [0.105, 0.3]] }); // too thin: discarded
  const stored = await run(async (slug) => JSON.parse(localStorage.getItem(`vl_annot_slug:${slug}`)), slug);
  assert.deepEqual(stored['1'].map((i) => i.t), ['hl', 'pen', 'text']);
  assert.equal(stored['1'][2].s, 'حاشية <b>x</b>');
  const before = await run(annotationBoxes, 1);
  near(before.rects[0], [0.2, 0.3, 0.4, 0.05], 'the highlight where it was drawn');
  assert.deepEqual([before.lines, before.notes], [1, ['حاشية <b>x</b>']]);
  assert.ok(before.noteVisible, 'the pinned text is visible');

  await run(async () => { Toolbar._manualZoom(() => ReaderState.setZoom(ReaderState.zoom * 1.75)); });
  await settled(run);
  const zoomed = await run(annotationBoxes, 1);
  near(zoomed.rects[0], before.rects[0], 'the highlight at another zoom');
  near(zoomed.noteAt, before.noteAt, 'the pinned text at another zoom');

  await run(async () => document.getElementById('set-rotate').click());
  await settled(run);
  const turned = await run(annotationBoxes, 1);
  near(turned.rects[0], [0.65, 0.2, 0.05, 0.4], 'the highlight turned with the page');
  near(turned.noteAt, [0.2, 0.7], 'the pinned text turned with the page');
  await run(async () => { for (let i = 0; i < 3; i++) document.getElementById('set-rotate').click(); });
  await settled(run);

  const marked = await run(async () => {
    Toolbar._goToPage(2);
    await new Promise((r) => setTimeout(r, 200));
    Features.toggleBookmark();
    Features.openNoteDialog(null);
    document.getElementById('note-input').value = '<img src=x onerror="window.__pwned=1">ملاحظة';
    document.getElementById('note-save').click();
    const dialogClosed = document.getElementById('note-overlay').hidden;
    Toolbar._goToPage(3);
    await new Promise((r) => setTimeout(r, 800)); // the position is kept 500 ms after the last change
    return { dialogClosed, position: localStorage.getItem(`vl_pos_${ReaderState.bookKey}`) };
  });
  assert.deepEqual(marked, { dialogClosed: true, position: '3' });

  await openSettled(engine, `/vlereader/?slug=${slug}`);
  await waitInPage(run, async () => ReaderState.currentPage === 3, null, { what: 'the book resumed at page 3' });
  const reloaded = await run(async () => {
    Sidebar.activateTab('notes');
    const notes = [...document.querySelectorAll('#notes-container .vl-note-text')].map((n) => n.textContent);
    const markup = document.querySelectorAll('#notes-container img, #notes-container b').length;
    Sidebar.activateTab('bookmarks');
    const bookmarks = [...document.querySelectorAll('#bookmark-container .vl-bm-item')].map((n) => n.dataset.page);
    Toolbar._goToPage(1);
    return { notes, markup, bookmarks, pwned: window.__pwned ?? null };
  });
  assert.deepEqual(reloaded, { notes: ['<img src=x onerror="window.__pwned=1">ملاحظة'], markup: 0, bookmarks: ['2'], pwned: null });
  await settled(run);
  const afterReload = await run(annotationBoxes, 1);
  near(afterReload.rects[0], before.rects[0], 'the highlight after a reload');
  assert.deepEqual(afterReload.notes, before.notes);

  await run(async (other) => Tabs.openLibraryBook(other, other), otherSlug);
  await waitInPage(run, async (other) => ReaderState.bookKey === `slug:${other}` && PdfRenderer.isSettled(), otherSlug, { what: 'the other book' });
  await settled(run);
  const other = await run(async () => ({
    annotations: Object.keys(Annotations.data).length,
    bookmarks: document.querySelectorAll('#bookmark-container .vl-bm-item').length,
    drawn: document.querySelectorAll('.vl-pages:not(.vl-pages-parked) svg.vl-annot-svg rect').length,
  }));
  assert.deepEqual(other, { annotations: 0, bookmarks: 0, drawn: 0 });
  await run(async (slug) => {
    const tab = Tabs.list.find((t) => t.source.slug === slug);
    document.querySelector(`#vl-tabs .vl-tab[data-tab-id="${tab.id}"] .vl-tab-title`).click();
  }, slug);
  await waitInPage(run, async (slug) => ReaderState.bookKey === `slug:${slug}` && PdfRenderer.isDocumentReady(), slug, { what: 'the first tab again' });
  await settled(run);
  const back = await run(async () => ({ bookmarks: [...document.querySelectorAll('#bookmark-container .vl-bm-item')].map((n) => n.dataset.page) }));
  assert.deepEqual(back.bookmarks, ['2']);
  const backBoxes = await run(annotationBoxes, 1);
  near(backBoxes.rects[0], before.rects[0], 'the highlight after a tab switch');
}

/**
 * Corrupt and hostile values under every key the reader reads: the book opens
 * and draws, lists are cut, markup stays text, bad display values fall back.
 */
export async function hostileStoredDataIsHarmless(engine, { slug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await run(async (slug) => {
    const key = `slug:${slug}`;
    localStorage.setItem(`vl_bm_${key}`, JSON.stringify(Array.from({ length: 100000 }, (_, i) => i + 1)));
    localStorage.setItem(`vl_notes_${key}`, JSON.stringify([
      { id: 'n1', p: 1, s: '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>', ts: 1 },
      { id: 'n2', p: 'x', s: 'bad page', ts: 2 }, 'note', null, { id: 'n3', p: 2, s: '   ', ts: 3 },
    ]));
    localStorage.setItem(`vl_annot_${key}`, JSON.stringify({
      1: [{ t: 'hl', c: '"/><script>window.__pwned=3</script>', x: 0.1, y: 0.1, w: 0.2, h: 0.1 }, { t: 'text', x: 0.5, y: 0.5, s: '<img src=x onerror="window.__pwned=4">' }, { t: 'pen', pts: 'no' }],
      abc: 'x',
    }));
    localStorage.setItem(`vl_pos_${key}`, '<script>');
    localStorage.setItem('vl_page_mode', '<night>');
    localStorage.setItem('vl_bright', '1e9');
    localStorage.setItem('vl_contrast', 'NaN');
    localStorage.setItem('vl_autocrop', '{"on":true}');
  }, slug);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const shown = await run(async () => {
    Sidebar.activateTab('bookmarks');
    const bookmarks = document.querySelectorAll('#bookmark-container .vl-bm-item').length;
    Sidebar.activateTab('notes');
    const wrap = document.querySelector('.vl-page-wrap[data-page="1"]');
    const viewer = document.getElementById('viewer-container');
    await new Promise((r) => setTimeout(r, 100));
    return {
      page: ReaderState.currentPage,
      bookmarks,
      notes: [...document.querySelectorAll('#notes-container .vl-note-text')].map((n) => n.textContent),
      markup: document.querySelectorAll('#notes-container img, #notes-container script, .vl-annot-textlayer img, .vl-annot-svg script').length,
      rects: [...wrap.querySelectorAll('svg.vl-annot-svg rect')].map((r) => r.getAttribute('fill')),
      pinned: [...wrap.querySelectorAll('.vl-annot-note')].map((n) => n.textContent),
      mode: viewer.dataset.pageMode,
      filters: [viewer.style.getPropertyValue('--vl-bright'), viewer.style.getPropertyValue('--vl-contrast')],
      autoCrop: document.getElementById('autocrop-toggle').checked,
      pwned: window.__pwned ?? null,
    };
  });
  assert.deepEqual(shown, {
    page: 1,
    bookmarks: 5000,
    notes: ['<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>'],
    markup: 0,
    rects: ['#ffd43b'],
    pinned: ['<img src=x onerror="window.__pwned=4">'],
    mode: 'day',
    filters: ['1', '1'],
    autoCrop: false,
    pwned: null,
  });
}

/**
 * Local storage full: a new note says so and stays in its dialog, a new
 * highlight says so and is not drawn, and what was stored before is intact.
 */
export async function fullStorageSaysSoAndKeepsWhatIsStored(engine, { slug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  await run(drawOnPage, { page: 1, tool: 'hl', points: [[0.2, 0.2], [0.5, 0.3]] });
  const result = await run(async () => {
    Features.openNoteDialog(null);
    document.getElementById('note-input').value = 'first';
    document.getElementById('note-save').click();
    const storedNotes = localStorage.getItem(`vl_notes_${ReaderState.bookKey}`);
    const storedAnnots = localStorage.getItem(`vl_annot_${ReaderState.bookKey}`);
    // Fill local storage to the last byte.
    const filler = [];
    for (let size = 1 << 20; size >= 16; size >>= 1) {
      for (;;) {
        try { localStorage.setItem(`fill_${filler.length}`, 'x'.repeat(size)); filler.push(filler.length); } catch { break; }
      }
    }
    document.querySelectorAll('.vl-toast').forEach((t) => t.remove());
    Features.openNoteDialog(null);
    document.getElementById('note-input').value = 'second';
    document.getElementById('note-save').click();
    const toast = document.querySelector('.vl-toast')?.textContent;
    const dialogOpen = !document.getElementById('note-overlay').hidden;
    const text = document.getElementById('note-input').value;
    Features.closeNoteDialog();
    const wrap = document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"]');
    const svg = wrap.querySelector('svg.vl-annot-svg');
    const box = svg.getBoundingClientRect();
    Annotations.setTool('hl');
    const fire = (type, x, y) => svg.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 3, button: 0, clientX: box.left + x * box.width, clientY: box.top + y * box.height }));
    fire('pointerdown', 0.5, 0.6); fire('pointermove', 0.7, 0.7); fire('pointerup', 0.7, 0.7);
    Annotations.setTool('none');
    const rects = wrap.querySelectorAll('svg.vl-annot-svg rect').length;
    const after = {
      notes: localStorage.getItem(`vl_notes_${ReaderState.bookKey}`) === storedNotes,
      annots: localStorage.getItem(`vl_annot_${ReaderState.bookKey}`) === storedAnnots,
      listed: [...document.querySelectorAll('#notes-container .vl-note-text')].map((n) => n.textContent),
    };
    for (const i of filler) localStorage.removeItem(`fill_${i}`);
    return { toast, want: RL.t('storageFull'), dialogOpen, text, rects, ...after, filled: filler.length > 0 };
  });
  assert.ok(result.filled);
  assert.equal(result.toast, result.want);
  assert.deepEqual([result.dialogOpen, result.text], [true, 'second'], 'the dialog stays open with the text');
  assert.equal(result.rects, 1, 'the refused highlight is not drawn');
  assert.deepEqual([result.notes, result.annots, result.listed], [true, true, ['first']]);
}

/**
 * A library book annotated while read from the server, then saved and opened
 * from its saved copy with the server stopped: bookmarks, notes, drawings and
 * the position came along, and every feature still works.
 */
export async function savedCopyCarriesEverythingOffline(engine, { slug, id, url, title }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  await run(drawOnPage, { page: 1, tool: 'hl', points: [[0.2, 0.2], [0.5, 0.3]] });
  await run(async () => {
    Toolbar._goToPage(2);
    await new Promise((r) => setTimeout(r, 200));
    Features.toggleBookmark();
    Features.openNoteDialog(null);
    document.getElementById('note-input').value = 'from the server';
    document.getElementById('note-save').click();
    await new Promise((r) => setTimeout(r, 700));
  });
  const size = await run(async ({ id, url, slug, title }) => {
    await window.initStorageManager();
    const bytes = await window.storageManager.saveForOfflineViewFromUrl(id, url, { title, slug }, () => {});
    await window.storageManager.index._flush();
    return bytes;
  }, { id, url, slug, title });
  assert.ok(size > 0);
  await engine.stopServer();
  await run(async () => sessionStorage.removeItem('vl_tabs_v1'));
  await openSettled(engine, `/vlereader/?opfs=${encodeURIComponent(id)}`);
  await waitInPage(run, async () => ReaderState.currentPage === 2, null, { what: 'the saved copy resumed at page 2' });
  const carried = await run(async () => {
    Sidebar.activateTab('bookmarks');
    const bookmarks = [...document.querySelectorAll('#bookmark-container .vl-bm-item')].map((n) => n.dataset.page);
    Sidebar.activateTab('notes');
    const notes = [...document.querySelectorAll('#notes-container .vl-note-text')].map((n) => n.textContent);
    return { key: ReaderState.bookKey, ranged: Boolean(ReaderState.pdfSource?.storageRange), bookmarks, notes, annotated: Object.keys(Annotations.data) };
  });
  assert.deepEqual(carried, { key: `opfs:${id}`, ranged: true, bookmarks: ['2'], notes: ['from the server'], annotated: ['1'] });
  // Offline, everything still works: a new bookmark, a drawing, a page mode.
  const offline = await run(async () => {
    Toolbar._goToPage(3);
    await new Promise((r) => setTimeout(r, 200));
    Features.toggleBookmark();
    Features.setDisplay({ mode: 'sepia' });
    const mode = document.getElementById('viewer-container').dataset.pageMode;
    Features.setDisplay({ mode: 'day' });
    return { bookmarks: JSON.parse(localStorage.getItem(`vl_bm_${ReaderState.bookKey}`)), mode };
  });
  assert.deepEqual(offline, { bookmarks: [2, 3], mode: 'sepia' });
  await run(drawOnPage, { page: 3, tool: 'pen', points: [[0.2, 0.2], [0.3, 0.3]] });
  assert.deepEqual(await run(async () => Object.keys(Annotations.data)), ['1', '3']);
}
