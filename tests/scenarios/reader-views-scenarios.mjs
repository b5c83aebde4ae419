// Scenarios of how the reader shows pages and hands them out: scroll and
// spread modes, presentation, and the page as an image (download, copy,
// crop). The same in the window (WebDriver) and in the browser mode
// (Playwright); each takes `open(path)` and `run(fn, arg)`.
import assert from 'node:assert/strict';
import { waitInPage } from './reader-tabs-scenarios.mjs';
import { annotationBoxes, drawOnPage, forgetReaderData, near, openSettled, settled } from './reader-features-scenarios.mjs';

/** Where pages 1–4 are, whether the current page shows in the viewer, and what the viewer says of the layout. */
const layoutFacts = async () => {
  const viewer = document.getElementById('viewer-container');
  const view = viewer.getBoundingClientRect();
  const live = (n) => document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${n}"]`);
  const box = (n) => {
    const r = live(n).getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), width: Math.round(r.width) };
  };
  const current = live(ReaderState.currentPage).getBoundingClientRect();
  const shownW = Math.min(current.right, view.right) - Math.max(current.left, view.left);
  const shownH = Math.min(current.bottom, view.bottom) - Math.max(current.top, view.top);
  return {
    page: ReaderState.currentPage,
    scroll: viewer.dataset.scrollMode,
    spread: viewer.dataset.spreadMode,
    currentOnScreen: shownW > 0.5 * Math.min(current.width, view.width) && shownH > 0.3 * Math.min(current.height, view.height),
    currentDrawn: Boolean(live(ReaderState.currentPage).querySelector('canvas')),
    boxes: [1, 2, 3, 4].map(box),
    stored: [localStorage.getItem('vl_scroll_mode'), localStorage.getItem('vl_spread_mode')],
  };
};

/**
 * A highlight on page 3, then every scroll and spread mode: the reader stays
 * on page 3, which is on screen and drawn; a spread puts its two pages side by
 * side with the first on the right; the highlight keeps its place on the
 * page through the modes, a zoom and a quarter turn; the choice is stored and
 * comes back after a reload; a hostile stored value reads as the default.
 */
export async function layoutsKeepThePageAndTheDrawings(engine, { slug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  await run(async () => { Toolbar._goToPage(3); });
  await settled(run);
  await run(drawOnPage, { page: 3, tool: 'hl', points: [[0.2, 0.3], [0.6, 0.4]] });
  const drawn = await run(annotationBoxes, 3);

  const choose = async (layout) => {
    await run(async (l) => Features.layout.choose(l), layout);
    await waitInPage(run, async () => new Promise((r) => setTimeout(() => r(PdfRenderer.isSettled() && !Toolbar.fitPending), 450)), null, { what: 'the new layout drawn' });
    await settled(run);
    return run(layoutFacts);
  };

  const odd = await choose({ scroll: 'vertical', spread: 'odd' });
  assert.deepEqual([odd.page, odd.scroll, odd.spread, odd.currentOnScreen, odd.currentDrawn], [3, 'vertical', 'odd', true, true]);
  assert.equal(odd.boxes[2].top, odd.boxes[3].top, 'pages 3 and 4 make one spread');
  assert.ok(odd.boxes[2].left > odd.boxes[3].left, 'the first page of a spread is on the right');
  assert.ok(odd.boxes[1].top < odd.boxes[2].top, 'page 2 is in the spread above');
  near((await run(annotationBoxes, 3)).rects[0], drawn.rects[0], 'the highlight in an odd spread');

  const even = await choose({ spread: 'even' });
  assert.deepEqual([even.page, even.spread, even.currentOnScreen], [3, 'even', true]);
  assert.equal(even.boxes[1].top, even.boxes[2].top, 'pages 2 and 3 make one spread');
  assert.ok(even.boxes[1].left > even.boxes[2].left);
  assert.ok(even.boxes[0].top < even.boxes[1].top, 'page 1 stands alone');

  // Zoomed and turned inside a spread, the page and the drawing stay.
  await run(async () => { Toolbar._manualZoom(() => ReaderState.setZoom(ReaderState.zoom * 1.5)); });
  await settled(run);
  await run(async () => document.getElementById('set-rotate').click());
  await settled(run);
  const turned = await run(layoutFacts);
  assert.deepEqual([turned.page, turned.currentOnScreen, turned.currentDrawn], [3, true, true]);
  near((await run(annotationBoxes, 3)).rects[0], [0.6, 0.2, 0.1, 0.4], 'the highlight turned with the page in a spread');
  await run(async () => { for (let i = 0; i < 3; i++) document.getElementById('set-rotate').click(); Toolbar._fitPage(); });
  await settled(run);

  const sideways = await choose({ scroll: 'horizontal' });
  assert.deepEqual([sideways.page, sideways.scroll, sideways.currentOnScreen, sideways.currentDrawn], [3, 'horizontal', true, true]);
  assert.equal(sideways.boxes[2].top, sideways.boxes[3].top, 'one row');
  assert.ok(sideways.boxes[0].left > sideways.boxes[1].left && sideways.boxes[1].left > sideways.boxes[2].left, 'pages run right to left');
  const spreadsOff = await run(async () => [...document.querySelectorAll('.vl-spread-btn')].every((b) => b.disabled));
  assert.ok(spreadsOff, 'spreads are off in a row');
  // Going to a page scrolls sideways to it, and the page is followed there
  // (the book's last pages share the end of the row: the lower one is current).
  const fourth = await run(async () => {
    const viewer = document.getElementById('viewer-container');
    const before = viewer.scrollLeft;
    Toolbar._goToPage(4);
    await new Promise((r) => setTimeout(r, 500));
    const r = document.querySelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="4"]').getBoundingClientRect();
    const v = viewer.getBoundingClientRect();
    return { page: ReaderState.currentPage, moved: viewer.scrollLeft < before, onScreen: r.left >= v.left - 1 && r.right <= v.right + 1, mostVisible: PdfRenderer._mostVisiblePage() };
  });
  assert.deepEqual(fourth, { page: 4, moved: true, onScreen: true, mostVisible: 4 });
  await run(async () => { Toolbar._goToPage(3); });
  await settled(run);

  const wrapped = await choose({ scroll: 'wrapped' });
  assert.deepEqual([wrapped.page, wrapped.scroll, wrapped.currentOnScreen, wrapped.currentDrawn], [3, 'wrapped', true, true]);
  near((await run(annotationBoxes, 3)).rects[0], drawn.rects[0], 'the highlight in wrapped rows');
  assert.deepEqual(wrapped.stored, ['wrapped', 'even']);

  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const reloaded = await run(layoutFacts);
  assert.deepEqual([reloaded.scroll, reloaded.spread], ['wrapped', 'even'], 'the layout is kept');

  await run(async () => { localStorage.setItem('vl_scroll_mode', '<page>'); localStorage.setItem('vl_spread_mode', '{"x":1}'); });
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const hostile = await run(layoutFacts);
  assert.deepEqual([hostile.scroll, hostile.spread], ['vertical', 'none'], 'a hostile stored layout reads as the default');
  const back = await choose({ scroll: 'vertical', spread: 'none' });
  assert.deepEqual(back.stored, ['vertical', 'none']);
}

/** What presentation shows: one page, the chrome gone; keys turn pages. */
const presentationFacts = async () => {
  const shown = [...document.querySelectorAll('.vl-pages:not(.vl-pages-parked) .vl-page-wrap')].filter((w) => w.getBoundingClientRect().width > 0);
  const topbar = document.getElementById('vl-topbar').getBoundingClientRect();
  const exit = document.getElementById('vl-present-exit');
  const exitBox = exit.getBoundingClientRect();
  const page = shown[0]?.getBoundingClientRect();
  return {
    presenting: document.body.classList.contains('vl-presenting'),
    page: ReaderState.currentPage,
    shown: shown.map((w) => Number(w.dataset.page)),
    chromeHidden: topbar.height === 0,
    exitVisible: exitBox.width > 0 && getComputedStyle(exit).display !== 'none'
      && document.elementFromPoint(exitBox.left + exitBox.width / 2, exitBox.top + exitBox.height / 2) === exit,
    fillsHeight: page ? Math.abs(page.height - window.innerHeight) <= 2 || Math.abs(page.width - window.innerWidth) <= 2 : false,
    drawn: Boolean(shown[0]?.querySelector('canvas')),
    scroll: document.getElementById('viewer-container').dataset.scrollMode,
    fit: Toolbar.fitMode,
    presentationEntry: Boolean(history.state?.vlPresentation),
  };
};

/**
 * Presentation from page 2 of a book read with fit width: one page fills the
 * screen, the chrome is gone; Space and Enter go forward, Backspace back, the
 * arrows too; Escape ends it and the layout and fit come back with the page
 * kept. Entered again, Back (the history entry) ends it too, and so does the
 * exit button.
 */
export async function presentationShowsOnePageAndLeaves(engine, { slug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  await run(async () => { Toolbar._fitWidth(); Toolbar._goToPage(2); });
  await settled(run);
  await run(async () => document.getElementById('set-presentation').click());
  await waitInPage(run, async () => new Promise((r) => setTimeout(() => r(PdfRenderer.isSettled() && !!document.querySelector('.vl-page-shown canvas')), 300)), null, { what: 'the presentation drawn' });
  const entered = await run(presentationFacts);
  assert.deepEqual(entered, {
    presenting: true, page: 2, shown: [2], chromeHidden: true, exitVisible: true, fillsHeight: true, drawn: true,
    scroll: 'page', fit: 'page', presentationEntry: true,
  });
  const key = (k, opts = {}) => run(async ({ k, opts }) => {
    document.getElementById('viewer-container').dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...opts }));
    await new Promise((r) => setTimeout(r, 50));
    return ReaderState.currentPage;
  }, { k, opts });
  assert.equal(await key(' '), 3);
  assert.equal(await key('Enter'), 4);
  assert.equal(await key('Backspace'), 3);
  assert.equal(await key('ArrowRight'), 4);
  assert.equal(await key('ArrowUp'), 3);
  await settled(run);
  const turned = await run(presentationFacts);
  assert.deepEqual([turned.shown, turned.drawn], [[3], true]);

  await key('Escape');
  await settled(run);
  const left = await run(presentationFacts);
  assert.deepEqual([left.presenting, left.page, left.scroll, left.fit, left.chromeHidden], [false, 3, 'vertical', 'width', false]);
  assert.ok(left.shown.length > 1, 'the column is back');
  await waitInPage(run, async () => !history.state?.vlPresentation, null, { what: 'the presentation entry gone' });

  await run(async () => Features.presentation.enter());
  assert.equal((await run(presentationFacts)).presenting, true);
  await run(async () => history.back());
  await waitInPage(run, async () => !document.body.classList.contains('vl-presenting'), null, { what: 'Back ending the presentation' });
  assert.match(await run(async () => location.pathname), /^\/vlereader\//, 'Back stays in the reader');

  await run(async () => Features.presentation.enter());
  await run(async () => document.getElementById('vl-present-exit').click());
  const exited = await run(presentationFacts);
  assert.deepEqual([exited.presenting, exited.scroll, exited.fit], [false, 'vertical', 'width']);
}

/**
 * The images handed out, caught where the page hands them to the engine's
 * download (`URL.createObjectURL`), are real PNGs of the drawn page's size,
 * and a chosen rectangle is the part of it chosen.
 */
export async function pageImagesAreRealImages(engine, { slug }) {
  const { run } = engine;
  await forgetReaderData(engine);
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const result = await run(async () => {
    const handed = [];
    const original = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (blob) => { handed.push(blob); return original(blob); };
    // The download itself is the engine's: the click is not followed here.
    const click = HTMLAnchorElement.prototype.click;
    const names = [];
    HTMLAnchorElement.prototype.click = function () { names.push(this.download); };
    const size = async (blob) => { const bitmap = await createImageBitmap(blob); return [bitmap.width, bitmap.height]; };
    try {
      const canvas = PdfRenderer.getPageCanvas(1);
      const want = [canvas.width, canvas.height];
      const ok = await Features.pageImages.downloadPage(1);
      const pageImage = handed.at(-1);
      const ink = await (async () => {
        const bitmap = await createImageBitmap(pageImage);
        const c = Object.assign(document.createElement("canvas"), { width: bitmap.width, height: bitmap.height });
        const ctx = c.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const d = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let dark = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] < 128) dark++;
        return dark;
      })();

      Features.pageImages.startCrop(1);
      const layer = document.querySelector('.vl-crop-layer');
      const shown = canvas.getBoundingClientRect();
      const at = (x, y) => ({ clientX: shown.left + x * shown.width, clientY: shown.top + y * shown.height, pointerId: 5, button: 0, bubbles: true });
      // A press without a drag chooses nothing: the download stays off.
      layer.dispatchEvent(new PointerEvent('pointerdown', at(0.5, 0.5)));
      layer.dispatchEvent(new PointerEvent('pointerup', at(0.5, 0.5)));
      const offWhenEmpty = document.getElementById('btn-crop-download').disabled;
      layer.dispatchEvent(new PointerEvent('pointerdown', at(0.25, 0.2)));
      layer.dispatchEvent(new PointerEvent('pointermove', at(0.5, 0.4)));
      layer.dispatchEvent(new PointerEvent('pointerup', at(0.75, 0.6)));
      const rectBox = document.querySelector('.vl-crop-rect').getBoundingClientRect();
      const rectShown = [(rectBox.left - shown.left) / shown.width, (rectBox.top - shown.top) / shown.height, rectBox.width / shown.width, rectBox.height / shown.height].map((v) => Math.round(v * 100) / 100);
      document.getElementById('btn-crop-download').click();
      await new Promise((r) => setTimeout(r, 300));
      const cropImage = handed.at(-1);
      const afterCrop = { layer: Boolean(document.querySelector('.vl-crop-layer')), bar: Boolean(document.querySelector('.vl-crop-bar')) };
      // Escape gives up a crop.
      Features.pageImages.startCrop(1);
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      const escaped = !document.querySelector('.vl-crop-layer') && !document.querySelector('.vl-crop-bar');
      await Features.pageImages.downloadBook();
      const book = handed.at(-1);
      const bookHead = new TextDecoder().decode(new Uint8Array(await book.slice(0, 5).arrayBuffer()));
      return {
        ok, want, page: await size(pageImage), pageType: pageImage.type, ink, offWhenEmpty, rectShown,
        crop: await size(cropImage), afterCrop, escaped, names, bookHead, bookType: book.type,
      };
    } finally {
      URL.createObjectURL = original;
      HTMLAnchorElement.prototype.click = click;
    }
  });
  assert.equal(result.ok, true);
  assert.deepEqual(result.page, result.want, 'the page image is the drawn canvas\'s size');
  assert.equal(result.pageType, 'image/png');
  assert.ok(result.ink > 1000, 'the page image has the page\'s ink');
  assert.equal(result.offWhenEmpty, true);
  near(result.rectShown, [0.25, 0.2, 0.5, 0.4], 'the chosen rectangle as drawn');
  // Within a pixel or two of the canvas as shown (its CSS box is whole pixels, its backing store is not).
  const close = (got, want) => Math.abs(got - want) <= Math.max(2, want * 0.01);
  assert.ok(close(result.crop[0], result.want[0] * 0.5) && close(result.crop[1], result.want[1] * 0.4), `the crop is the part chosen: ${result.crop} of ${result.want}`);
  assert.deepEqual(result.afterCrop, { layer: false, bar: false });
  assert.equal(result.escaped, true);
  assert.equal(result.names.length, 3);
  assert.match(result.names[0], /^[^/\\]+ - 1\.png$/);
  assert.match(result.names[1], / - 1 crop\.png$/);
  assert.match(result.names[2], /\.pdf$/);
  assert.deepEqual([result.bookHead, result.bookType], ['%PDF-', 'application/pdf']);
}

/**
 * A clipboard that is missing or refuses (the reader said no, the engine
 * cannot take images) and a page not drawn yet each say so in a toast; none
 * claims the page was copied.
 */
export async function refusedClipboardSaysSo(engine, { slug }) {
  const { run } = engine;
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const outcome = await run(async () => {
    const lastToast = () => [...document.querySelectorAll('.vl-toast')].at(-1)?.textContent ?? null;
    const clear = () => document.querySelectorAll('.vl-toast').forEach((t) => t.remove());
    const clipboard = Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard');
    const results = {};
    try {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, get: () => ({ write: () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')) }) });
      clear();
      results.refused = [await Features.pageImages.copyPage(1), lastToast()];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, get: () => ({ write: () => { throw new TypeError('hostile'); } }) });
      clear();
      results.throws = [await Features.pageImages.copyPage(1), lastToast()];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, get: () => undefined });
      clear();
      results.missing = [await Features.pageImages.copyPage(1), lastToast()];
    } finally {
      delete navigator.clipboard;
      if (clipboard) Object.defineProperty(Navigator.prototype, 'clipboard', clipboard);
    }
    // A page far from the view has no canvas: nothing to copy or download yet.
    const far = ReaderState.totalPages;
    const farDrawn = Boolean(PdfRenderer.getPageCanvas(far));
    clear();
    results.notDrawn = farDrawn ? null : [await Features.pageImages.copyPage(far), lastToast()];
    clear();
    results.notDrawnDownload = farDrawn ? null : [await Features.pageImages.downloadPage(far), lastToast()];
    return { ...results, refusedText: RL.t('copyRefused'), notReadyText: RL.t('pageNotReady') };
  });
  assert.deepEqual(outcome.refused, [false, outcome.refusedText]);
  assert.deepEqual(outcome.throws, [false, outcome.refusedText]);
  assert.deepEqual(outcome.missing, [false, outcome.refusedText]);
  if (outcome.notDrawn) {
    assert.deepEqual(outcome.notDrawn, [false, outcome.notReadyText]);
    assert.deepEqual(outcome.notDrawnDownload, [false, outcome.notReadyText]);
  }
}

/**
 * Immersive reading: 4 s after a book is shown the top bar and tab strip are
 * gone (the reading bar stays, the sidebar closes); a clean tap on the page
 * brings them back, a drag or a tap while annotating does not; pressing the
 * top bar restarts the countdown.
 */
export async function chromeHidesAndComesBack(engine, { slug }) {
  const { run } = engine;
  await openSettled(engine, `/vlereader/?slug=${slug}`);
  const facts = async () => {
    const top = document.getElementById('vl-topbar').getBoundingClientRect();
    const tabs = document.getElementById('vl-tabstrip').getBoundingClientRect();
    const nav = document.getElementById('vl-navbar').getBoundingClientRect();
    return {
      hidden: document.body.classList.contains('vl-chrome-hidden'),
      topbarOnScreen: top.bottom > 1,
      tabsOnScreen: tabs.bottom > 1,
      navbarOnScreen: nav.height > 0 && nav.top < innerHeight,
      sidebarOpen: ReaderState.sidebarOpen,
    };
  };
  const tap = (move = 0, target = 'viewer-container') => run(async ({ move, target }) => {
    const el = document.getElementById(target);
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const fire = (type, dx) => el.dispatchEvent(new PointerEvent(type, { bubbles: true, isPrimary: true, pointerId: 11, button: 0, clientX: x + dx, clientY: y }));
    fire('pointerdown', 0);
    fire('pointerup', move);
    await new Promise((r) => setTimeout(r, 350)); // the slide
  }, { move, target });

  await run(async () => { Features.showChrome(true); ReaderState.openSidebar(); });
  await new Promise((r) => setTimeout(r, 2500));
  await tap(0, 'vl-topbar'); // a press on the chrome restarts the countdown
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal((await run(facts)).hidden, false, 'pressing the top bar restarted the countdown');
  await run(async () => new Promise((r) => setTimeout(r, 2000)));
  const gone = await run(facts);
  assert.deepEqual(gone, { hidden: true, topbarOnScreen: false, tabsOnScreen: false, navbarOnScreen: true, sidebarOpen: false });

  await tap(30);
  assert.equal((await run(facts)).hidden, true, 'a drag does not bring the chrome back');
  await run(async () => Annotations.setTool('pen'));
  await tap(0, 'viewer-container');
  await run(async () => Annotations.setTool('none'));
  assert.equal((await run(facts)).hidden, true, 'a tap while annotating draws, it does not bring the chrome back');
  await tap(0);
  const back = await run(facts);
  assert.deepEqual([back.hidden, back.topbarOnScreen, back.tabsOnScreen], [false, true, true]);
  await tap(0);
  assert.equal((await run(facts)).hidden, true, 'a second tap sends it away again');
  await run(async () => Features.showChrome(false));
}
