// Scenarios of the reader's chrome (contents, sidebar panes, keyboard, page
// field) that run the same in the window (WebDriver) and in the browser mode
// (Playwright). Each takes `open(path)` and `run(fn, arg)` (a self-contained
// async function evaluated in the page).
import assert from 'node:assert/strict';

/** Opens a book and waits until its page 1 is drawn and its contents are settled. */
async function openSettled({ open, run }, path) {
  await open(path);
  const ready = await run(async () => {
    const end = Date.now() + 30000;
    while (Date.now() < end) {
      if (document.querySelector('.vl-error-message')) return document.querySelector('.vl-error-message').textContent;
      if (window.ReaderState?.pdfDocument && document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${ReaderState.currentPage}"] canvas`)
        && !ReaderState.outlinePending && !Toolbar.fitPending && PdfRenderer.isSettled()) return 'ready';
      await new Promise((r) => setTimeout(r, 100));
    }
    return 'timed out';
  });
  assert.equal(ready, 'ready');
}

/**
 * A book with a printed index and no outline: the contents pane opens by
 * itself with the index's entries; an entry goes to its page.
 */
export async function printedIndexBecomesContents(engine, { slug, titles }) {
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const shown = await engine.run(async () => {
    const links = [...document.querySelectorAll('#outline-container .treeItemLink')];
    const pane = document.getElementById('tab-outline');
    const box = pane.getBoundingClientRect();
    const first = links[0]?.getBoundingClientRect();
    const hit = first && document.elementFromPoint(first.left + first.width / 2, first.top + first.height / 2);
    return {
      active: Sidebar.activeTab,
      paneVisible: !pane.hidden && box.width > 100 && box.height > 50 && getComputedStyle(pane).visibility === 'visible',
      firstLinkUncovered: Boolean(hit && (hit === links[0] || links[0].contains(hit))),
      entries: links.map((a) => [a.textContent, Number(a.dataset.page)]),
    };
  });
  assert.equal(shown.active, 'outline');
  assert.ok(shown.paneVisible, 'the contents pane is visible');
  assert.ok(shown.firstLinkUncovered, 'the first entry is not covered');
  assert.deepEqual(shown.entries.map(([t]) => t), titles.map((t) => t.title));
  assert.deepEqual(shown.entries.map(([, p]) => p), titles.map((t) => t.page));
  const last = titles[titles.length - 1];
  const after = await engine.run(async (page) => {
    const link = document.querySelector(`#outline-container .treeItemLink[data-page="${page}"]`);
    link.click();
    const end = Date.now() + 5000;
    while (Date.now() < end && ReaderState.currentPage !== page) await new Promise((r) => setTimeout(r, 50));
    return { page: ReaderState.currentPage, field: document.getElementById('page-input').value, selected: link.classList.contains('selected') };
  }, last.page);
  assert.deepEqual(after, { page: last.page, field: String(last.page), selected: true });
}

/** A scan gets the scanned-copy message; a book with an outline keeps it unchanged. */
export async function scanAndOutlineContents(engine, { scanSlug, outlineSlug }) {
  await openSettled(engine, `/vlereader/?slug=${scanSlug}`);
  const scan = await engine.run(async () => {
    Sidebar.activateTab('outline');
    return { flag: ReaderState.outlineNoTextLayer, text: document.getElementById('vl-outline-empty')?.textContent, want: RL.t('emptyOutlineScanned') };
  });
  assert.equal(scan.flag, true);
  assert.equal(scan.text, scan.want);
  await openSettled(engine, `/vlereader/?slug=${outlineSlug}`);
  const outline = await engine.run(async () => {
    const embedded = await ReaderState.pdfDocument.getOutline();
    const titles = (nodes) => nodes.flatMap((n) => [n.title, ...titles(n.items)]);
    return { shown: titles(ReaderState.outline), embedded: titles(embedded ?? []), links: document.querySelectorAll('#outline-container .treeItemLink').length };
  });
  assert.ok(outline.embedded.length > 0);
  assert.deepEqual(outline.shown, outline.embedded);
  assert.equal(outline.links, outline.embedded.length);
}

/**
 * Keys turn pages (right and down forward, left and up back, Home, End) in
 * the direction the interface has; none fires from the page field, whose
 * Enter commits a number and restores anything else.
 */
export async function keysAndPageField(engine, { slug }) {
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const result = await engine.run(async () => {
    const press = (key, target = document.body) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    const wait = () => new Promise((r) => setTimeout(r, 30));
    const steps = [];
    Toolbar._goToPage(1);
    for (const key of ['ArrowRight', 'ArrowDown', 'PageDown', 'ArrowLeft', 'End', 'ArrowUp', 'PageUp', 'Home']) {
      press(key);
      await wait();
      steps.push(ReaderState.currentPage);
    }
    const input = document.getElementById('page-input');
    input.focus();
    const arrow = new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true });
    input.dispatchEvent(arrow);
    const typed = { page: ReaderState.currentPage, prevented: arrow.defaultPrevented };
    input.value = '3';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await wait();
    const afterEnter = { page: ReaderState.currentPage, focused: document.activeElement === input };
    input.focus();
    input.value = '';
    input.blur();
    await wait();
    const restored = input.value;
    return { dir: document.documentElement.dir, total: ReaderState.totalPages, steps, typed, afterEnter, restored };
  });
  const t = result.total;
  assert.deepEqual(result.steps, [2, 3, 4, 3, t, t - 1, t - 2, 1], `keys in ${result.dir}`);
  assert.deepEqual(result.typed, { page: 1, prevented: false });
  assert.deepEqual(result.afterEnter, { page: 3, focused: false });
  assert.equal(result.restored, '3');
  return result.dir;
}

/**
 * Hostile outlines handed to the contents tree: a cycle, 100,000 entries,
 * destinations out of range or malformed, markup in titles. Nothing hangs,
 * nothing is interpreted, an out-of-range entry only marks itself, and
 * beyond 10,000 entries the rest are counted, not drawn.
 */
export async function hostileOutlinesAreSafe(engine, { slug }) {
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const result = await engine.run(async () => {
    const dest = (i) => [i, { name: 'XYZ' }, null, null, null];
    const looped = { title: 'loop', dest: dest(0), items: [] };
    looped.items.push(looped, { title: 'child', dest: dest(1), items: [looped] });
    const markup = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
    const nested = { title: 'deep 0', dest: dest(0), items: [] };
    let tip = nested;
    for (let i = 1; i < 5000; i++) { const next = { title: `deep ${i}`, dest: dest(0), items: [] }; tip.items.push(next); tip = next; }
    const outline = [
      looped,
      { title: markup, dest: 'no-such-name', items: [] },
      { title: 'beyond', dest: dest(99999), items: [] },
      { title: 'garbage', dest: [{ num: -1, gen: 'x' }], items: 'not a list' },
      { title: 42, dest: null },
      null,
      nested,
      ...Array.from({ length: 100000 }, (_, i) => ({ title: `entry ${i}`, dest: dest(i % 3), items: [] })),
    ];
    const started = performance.now();
    let longestGap = 0;
    let last = performance.now();
    const ticker = setInterval(() => { const now = performance.now(); longestGap = Math.max(longestGap, now - last); last = now; }, 10);
    Sidebar.activateTab('outline');
    Sidebar.renderOutline(outline);
    await Sidebar.outlineDrawn();
    clearInterval(ticker);
    const ms = performance.now() - started;
    const links = document.querySelectorAll('#outline-container .treeItemLink');
    const beyond = [...links].find((a) => a.textContent === 'beyond');
    const before = ReaderState.currentPage;
    beyond.click();
    await new Promise((r) => setTimeout(r, 100));
    const nestedDepth = (() => { let d = 0; let el = [...links].find((a) => a.textContent === 'deep 0')?.parentElement; while (el?.querySelector(':scope > .treeItems > .treeItem')) { d++; el = el.querySelector(':scope > .treeItems > .treeItem'); } return d; })();
    const result = {
      links: links.length, ms, longestGap, omitted: document.querySelector('#outline-container .treeItemsOmitted')?.textContent ?? null,
      loops: [...links].filter((a) => a.textContent === 'loop').length,
      markupShownAsText: [...links].some((a) => a.textContent === markup),
      images: document.querySelectorAll('#outline-container img, #outline-container script').length,
      pwned: window.__pwned ?? null,
      beyond: { page: ReaderState.currentPage === before, selected: beyond.classList.contains('selected'), dataPage: beyond.dataset.page ?? null },
      nestedDepth,
    };
    Sidebar.renderOutline(ReaderState.outline);
    return result;
  });
  assert.equal(result.loops, 1, 'a node met twice is drawn once');
  assert.ok(result.markupShownAsText);
  assert.equal(result.images, 0);
  assert.equal(result.pwned, null);
  assert.deepEqual(result.beyond, { page: true, selected: true, dataPage: '100000' });
  assert.ok(result.nestedDepth < 100, `nesting is bounded (${result.nestedDepth})`);
  // Ten thousand entries are drawn; the rest are counted.
  assert.equal(result.links, 10000);
  assert.equal(result.omitted, '… +90,070');
  return result;
}

/** Thumbnails of the 506-page book: only those near view are drawn, each once. */
export async function thumbnailsDrawNearView(engine, { slug }) {
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const result = await engine.run(async () => {
    // The pane is in use: the chrome (and the sidebar with it) stays.
    window.Features?.showChrome?.(false);
    if (!ReaderState.sidebarOpen) ReaderState.openSidebar();
    Sidebar.activateTab('thumbnails');
    const until = async (check, ms = 15000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 50)); return check(); };
    await until(() => Sidebar.drawnThumbnails().length > 0 && document.querySelector('.vl-thumb-item img'));
    await new Promise((r) => setTimeout(r, 500));
    const atStart = Sidebar.drawnThumbnails();
    const sidebar = document.getElementById('vl-sidebar');
    sidebar.scrollTop = sidebar.scrollHeight;
    await until(() => Sidebar.drawnThumbnails().includes(ReaderState.totalPages));
    await new Promise((r) => setTimeout(r, 500));
    const atEnd = Sidebar.drawnThumbnails();
    const items = document.querySelectorAll('.vl-thumb-item').length;
    const last = document.querySelector(`.vl-thumb-item[data-page="${ReaderState.totalPages}"]`);
    last.click();
    await new Promise((r) => setTimeout(r, 100));
    const img = document.querySelector('.vl-thumb-item img');
    return {
      items, total: ReaderState.totalPages, atStart, atEnd, page: ReaderState.currentPage,
      active: last.classList.contains('active'), liveCanvases: document.querySelectorAll('.vl-thumb-item canvas').length,
      imgWidth: img?.naturalWidth ?? 0, itemWidth: img?.parentElement.clientWidth ?? 0, dpr: devicePixelRatio,
    };
  });
  assert.equal(result.items, result.total);
  assert.ok(result.atStart.length > 0 && result.atStart.length < 20, `at start: ${result.atStart}`);
  assert.ok(result.atStart.includes(1));
  assert.ok(result.atEnd.length < result.atStart.length + 25, `after the scroll: ${result.atEnd.length} drawn`);
  assert.ok(result.atEnd.includes(result.total));
  assert.equal(result.page, result.total);
  assert.ok(result.active);
  assert.ok(result.liveCanvases <= 1, 'drawn thumbnails are kept as images');
  assert.ok(Math.abs(result.imgWidth - result.itemWidth * result.dpr) <= 2, `drawn at its displayed size (${result.imgWidth} px for ${result.itemWidth} × ${result.dpr})`);
}
