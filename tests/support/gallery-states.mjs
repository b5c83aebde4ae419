// The screens and component states the screenshot gallery draws. Each has a
// route to load, the list display mode it is drawn in (default the list
// bar), and a self-contained page function that brings the state
// about (it runs inside the page of either engine) and answers null, or a
// note when the state could not be reached. Tests may reuse the functions.

/** Waits in the page until `selector` matches something visible (or gives up quietly). */
const waitForVisible = `async (selector, timeoutMs = 8000) => {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const el = document.querySelector(selector);
    if (el && el.getClientRects().length) return el;
    await new Promise((r) => setTimeout(r, 100));
  }
  return null;
}`;

// Page functions cannot close over module variables; each one rebuilds its helper.
const withHelpers = (body) => new Function(`return (async () => { const waitForVisible = ${waitForVisible}; ${body} })();`);


// The reader on a page of each kind of demo book: Arabic (Naskh), Urdu
// (Nastaliq), the image-only scan and the 506-page book. The reader keeps its
// own theme (vl_theme); it follows the gallery's theme here.
const readerState = (name, slug) => ({
  name,
  route: `/vlereader/?slug=${slug}`,
  prepare: withHelpers(`
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    window.Features?.setDisplay?.({ mode: 'day' });
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    const end = Date.now() + 5000;
    while (Date.now() < end && !(window.PdfRenderer.isSettled() && !window.Toolbar.fitPending)) await new Promise((r) => setTimeout(r, 100));
    return null;`),
});

// The reader with its sidebar open on one pane: `stage` brings the pane about.
const readerPaneState = (name, slug, stage) => ({
  name,
  route: `/vlereader/?slug=${slug}`,
  prepare: withHelpers(`
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    window.Features?.setDisplay?.({ mode: 'day' });
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    const until = async (check, ms = 15000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
    if (!ReaderState.sidebarOpen) ReaderState.openSidebar();
    ${stage}`),
});

// The reader's tab strip: books left by an earlier state are closed, then the
// state's own books are opened through the tab manager. `stage` runs last.
const readerTabsState = (name, stage) => ({
  name,
  route: '/vlereader/?slug=tafsir-al-jalalayn',
  prepare: withHelpers(`
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    window.Features?.setDisplay?.({ mode: 'day' });
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    for (const tab of [...Tabs.list]) if (tab.id !== Tabs.activeId) Tabs.close(tab.id);
    const until = async (check, ms = 20000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
    Tabs.openLibraryBook('maariful-quran', 'معارف القرآن');
    if (!(await until(() => Tabs.snapshot()[1]?.status === 'ready'))) return 'the second book did not open';
    ${stage}`),
});

// The reader with what a reader adds: drawings on page 1, bookmarks, notes,
// the sepia and night modes. Values are added only when missing, so every
// language and theme draws the same book state; `stage` runs last.
const readerFeatureState = (name, slug, stage, { mode = 'day' } = {}) => ({
  name,
  route: `/vlereader/?slug=${slug}`,
  prepare: withHelpers(`
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    const until = async (check, ms = 15000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
    Features.setDisplay({ mode: '${mode}' });
    if ('${mode}' === 'day' && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    const settle = () => until(() => PdfRenderer.isSettled() && !Toolbar.fitPending, 8000);
    await settle();
    const draw = (page, tool, points, extra = {}) => {
      const wrap = document.querySelector('.vl-page-wrap[data-page="' + page + '"]');
      const svg = wrap.querySelector('svg.vl-annot-svg');
      const box = svg.getBoundingClientRect();
      Annotations.setTool(tool);
      if (extra.color) document.querySelector('.vl-annot-color[data-color="' + extra.color + '"]').click();
      if (extra.text) window.prompt = () => extra.text;
      const fire = (type, [x, y]) => svg.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 9, button: 0, clientX: box.left + x * box.width, clientY: box.top + y * box.height }));
      fire('pointerdown', points[0]);
      for (const p of points.slice(1)) fire('pointermove', p);
      fire('pointerup', points[points.length - 1]);
      Annotations.setTool('none');
    };
    if (!Annotations.data['1']) {
      draw(1, 'hl', [[0.18, 0.2], [0.82, 0.26]], { color: '#ffd43b' });
      draw(1, 'pen', [[0.2, 0.42], [0.35, 0.45], [0.5, 0.41], [0.65, 0.46], [0.8, 0.42]], { color: '#ff8787' });
      draw(1, 'text', [[0.62, 0.55]], { color: '#4dabf7', text: 'راجع الشرح · see the commentary' });
    }
    const marked = () => JSON.parse(localStorage.getItem('vl_bm_' + ReaderState.bookKey) || '[]');
    for (const page of [2, 5, 9]) {
      if (marked().includes(page)) continue;
      Toolbar._goToPage(page);
      await new Promise((r) => setTimeout(r, 150));
      Features.toggleBookmark();
    }
    const notes = () => JSON.parse(localStorage.getItem('vl_notes_' + ReaderState.bookKey) || '[]');
    const texts = ['الفرق بين التفسير والتأويل عند المتقدمين', 'A note in English, kept as written: <b>not bold</b>', 'اس مقام پر حاشیہ دیکھیں'];
    for (const [i, text] of texts.entries()) {
      if (notes().some((n) => n.s === text)) continue;
      Toolbar._goToPage(i + 2);
      await new Promise((r) => setTimeout(r, 150));
      Features.openNoteDialog(null);
      document.getElementById('note-input').value = text;
      document.getElementById('note-save').click();
    }
    Toolbar._goToPage(1);
    await settle();
    document.querySelectorAll('.vl-toast').forEach((t) => t.remove());
    ${stage}`),
});

/** A state that needs nothing but time for its list to arrive. */
const afterLoading = (ms) => withHelpers(`await new Promise((r) => setTimeout(r, ${ms})); return null;`);

export const GALLERY_STATES = [
  {
    name: 'library-list',
    route: '/library',
    prepare: withHelpers(`
      return (await waitForVisible('.book-row')) ? null : 'no book rows appeared';`),
  },
  {
    name: 'library-grid',
    route: '/library',
    displayMode: 'grid',
    prepare: withHelpers(`
      if (typeof window.setDisplayMode !== 'function') return 'no display-mode switch';
      window.setDisplayMode('grid');
      return (await waitForVisible('.book-card')) ? null : 'no book cards appeared';`),
  },
  {
    name: 'authors',
    route: '/library/authors',
    prepare: afterLoading(1500),
  },
  {
    name: 'categories',
    route: '/library/categories',
    prepare: afterLoading(1500),
  },
  {
    name: 'recent',
    route: '/library/recent',
    prepare: afterLoading(1500),
  },
  {
    name: 'search',
    route: '/search?q=%D8%AA%D9%81%D8%B3%D9%8A%D8%B1',
    prepare: withHelpers(`
      return (await waitForVisible('.book-row, .book-card')) ? null : 'no search results appeared';`),
  },
  {
    name: 'settings',
    route: '/library',
    prepare: withHelpers(`
      await waitForVisible('.book-row, .book-card');
      const toggle = document.getElementById('navbar-settings-toggle');
      if (!toggle) return 'no settings button';
      toggle.click();
      return (await waitForVisible('#settings-dropdown')) ? null : 'the settings dropdown did not open';`),
  },
  {
    name: 'more-popover',
    route: '/library',
    prepare: withHelpers(`
      await waitForVisible('.book-row');
      const button = document.querySelector('.book-row .book-more-btn');
      if (!button) return 'no "more" button';
      button.click();
      return (await waitForVisible('.book-more-popover:not([hidden])', 3000)) ? null : 'the popover did not open';`),
  },
  {
    name: 'cover-preview',
    route: '/library',
    prepare: withHelpers(`
      const thumb = await waitForVisible('.book-row .book-row-thumb-img');
      if (!thumb) return 'no cover thumbnails';
      thumb.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      thumb.click();
      await new Promise((r) => setTimeout(r, 800));
      return (await waitForVisible('.thumbnail-popup', 3000)) ? null : 'the preview did not open';`),
  },
  {
    name: 'modal',
    route: '/library',
    prepare: withHelpers(`
      await waitForVisible('.book-row, .book-card');
      if (typeof window.openModal !== 'function') return 'no openModal';
      const t = typeof window.t === 'function' ? window.t : (k, d) => d;
      window.openModal(t('nav.logoText', 'Safhar Library'), '<p>' + t('update.later', 'Later') + '</p>');
      return (await waitForVisible('.modal-overlay .modal-content', 3000)) ? null : 'the modal is not visible';`),
  },
  {
    name: 'update-banner',
    route: '/library',
    prepare: withHelpers(`
      await waitForVisible('.book-row, .book-card');
      if (typeof window.checkForUpdate !== 'function') return 'no update check';
      const answer = { version: '99.0.0', downloadUrl: 'http://127.0.0.1/download/safhar' };
      await window.checkForUpdate({ delayMs: 0, fetch: async () => new Response(JSON.stringify(answer), { headers: { 'content-type': 'application/json' } }) });
      return (await waitForVisible('#update-banner', 3000)) ? null : 'no update banner';`),
  },
  {
    name: 'offline',
    route: '/library',
    offline: true,
    prepare: afterLoading(2500),
  },
  {
    name: 'book-page',
    route: '/books/tafsir-al-jalalayn',
    prepare: withHelpers(`
      return (await waitForVisible('#book-page-title')) ? null : 'the book page was not drawn';`),
  },
  {
    name: 'book-page-volumes',
    route: '/books/tafsir-ibn-kathir',
    prepare: withHelpers(`
      return (await waitForVisible('.book-page-volumes')) ? null : 'no volume list';`),
  },
  {
    name: 'volume-picker',
    route: '/books/tafsir-ibn-kathir',
    prepare: withHelpers(`
      const button = await waitForVisible('#book-page-offline:not([disabled])', 15000);
      if (!button) return 'no save button';
      button.click();
      await new Promise((r) => setTimeout(r, 500));
      return (await waitForVisible('#volume-picker-modal .picker-check-row', 3000)) ? null : 'the picker did not open';`),
  },
  {
    name: 'book-saving',
    route: '/books/tafsir-al-jalalayn',
    prepare: withHelpers(`
      const button = await waitForVisible('#book-page-offline');
      if (!button) return 'no save button';
      // A save caught at 42 %, drawn as the save flow draws it.
      button.classList.add('downloading');
      button.style.setProperty('--progress', '42');
      button.querySelector('span').textContent = window.t('opfs.savingPercent', { percent: 42 });
      return null;`),
  },
  {
    name: 'book-saved',
    route: '/books/tafsir-al-jalalayn',
    prepare: withHelpers(`
      const button = await waitForVisible('#book-page-offline:not([disabled])', 15000);
      if (!button) return 'no save button';
      if (!button.classList.contains('cached')) button.click();
      const end = Date.now() + 15000;
      while (Date.now() < end && !button.classList.contains('cached')) await new Promise((r) => setTimeout(r, 100));
      await new Promise((r) => setTimeout(r, 300));
      return button.classList.contains('cached') ? null : 'the book was not saved';`),
  },
  readerState('reader-arabic', 'tafsir-al-jalalayn'),
  readerState('reader-urdu', 'maariful-quran'),
  readerState('reader-scan', 'bulugh-al-maram'),
  readerState('reader-long-book', 'jami-al-bayan'),
  readerPaneState('reader-contents', 'al-itqan', `
    if (!(await until(() => document.querySelector('#outline-container .treeItemLink')))) return 'the printed index gave no contents';
    return null;`),
  readerPaneState('reader-contents-scan', 'bulugh-al-maram', `
    if (!(await until(() => !ReaderState.outlinePending))) return 'the contents were not settled';
    Sidebar.activateTab('outline');
    return null;`),
  readerPaneState('reader-thumbnails', 'jami-al-bayan', `
    Sidebar.activateTab('thumbnails');
    if (!(await until(() => Sidebar.drawnThumbnails().length >= 2 && document.querySelector('.vl-thumb-item img')))) return 'no thumbnail was drawn';
    return null;`),
  readerPaneState('reader-info', 'tafsir-al-jalalayn', `
    Sidebar.activateTab('settings');
    if (!(await until(() => document.getElementById('vl-info-pages').textContent !== '—'))) return 'the info section stayed empty';
    return null;`),
  readerFeatureState('reader-annotations', 'tafsir-al-jalalayn', `
    Annotations.setTool('hl');
    return document.querySelectorAll('.vl-page-wrap[data-page="1"] svg.vl-annot-svg > g > *').length >= 2 ? null : 'the drawings are missing';`),
  readerFeatureState('reader-sepia', 'tafsir-al-jalalayn', `
    ReaderState.closeSidebar();
    return null;`, { mode: 'sepia' }),
  readerFeatureState('reader-night', 'tafsir-al-jalalayn', `
    ReaderState.closeSidebar();
    return null;`, { mode: 'night' }),
  readerFeatureState('reader-bookmarks', 'tafsir-al-jalalayn', `
    ReaderState.openSidebar();
    Sidebar.activateTab('bookmarks');
    return document.querySelectorAll('#bookmark-container .vl-bm-item').length ? null : 'no bookmark listed';`),
  readerFeatureState('reader-notes', 'tafsir-al-jalalayn', `
    ReaderState.openSidebar();
    Sidebar.activateTab('notes');
    return document.querySelectorAll('#notes-container .vl-note-item').length ? null : 'no note listed';`),
  readerFeatureState('reader-note-dialog', 'tafsir-al-jalalayn', `
    ReaderState.openSidebar();
    Sidebar.activateTab('notes');
    document.querySelector('#notes-container .vl-note-edit').click();
    return (await waitForVisible('#note-overlay', 3000)) ? null : 'the note dialog did not open';`),
  // Several books: one drawn, one whose book does not exist (failed), and the
  // active one still opening (its resolution is held back so it stays so).
  readerTabsState('reader-tabs', `
    Tabs.openLibraryBook('no-such-book', 'شرح ديوان المتنبي');
    if (!(await until(() => Tabs.snapshot()[2]?.status === 'failed'))) return 'the missing book did not fail';
    const resolve = Tabs.resolve;
    Tabs.resolve = (source) => (source.slug === 'sahih-muslim' ? new Promise(() => {}) : resolve(source));
    Tabs.openLibraryBook('sahih-muslim', 'صحيح مسلم');
    return null;`),
  readerTabsState('reader-tab-menu', `
    Tabs.activate(Tabs.list[0].id);
    await new Promise((r) => setTimeout(r, 300));
    document.getElementById('btn-tab-add').click();
    return (await waitForVisible('#tab-add-menu', 3000)) ? null : 'the menu did not open';`),
  {
    name: 'reading-queue',
    route: '/books/tafsir-al-jalalayn',
    prepare: withHelpers(`
      await waitForVisible('#book-page-title');
      if (typeof window.queueInReader !== 'function') return 'no reading queue';
      sessionStorage.removeItem('vl_tabs_v1');
      window.queueInReader({ slug: 'tafsir-al-jalalayn' }, 'تفسير الجلالين');
      window.queueInReader({ slug: 'maariful-quran' }, 'معارف القرآن');
      window.queueInReader({ opfs: 'saved-book' }, 'بلوغ المرام');
      window.refreshOpenBooksCount();
      return (await waitForVisible('#book-page-content .book-page-queue .reading-queue-count', 3000)) ? null : 'the book page shows no open-books count';`),
  },
];
