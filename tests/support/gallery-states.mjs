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
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    for (const tab of [...Tabs.list]) if (tab.id !== Tabs.activeId) Tabs.close(tab.id);
    const until = async (check, ms = 20000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
    Tabs.openLibraryBook('maariful-quran', 'معارف القرآن');
    if (!(await until(() => Tabs.snapshot()[1]?.status === 'ready'))) return 'the second book did not open';
    ${stage}`),
});

// The reader on a book with the public library or the shelf open over it.
const readerModalState = (name, stage) => ({
  name,
  route: '/vlereader/?slug=tafsir-al-jalalayn',
  prepare: withHelpers(`
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    const until = async (check, ms = 15000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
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
  {
    name: 'articles',
    route: '/articles',
    prepare: withHelpers(`return (await waitForVisible('#articles-list .medium-article-card', 15000)) ? null : 'no articles were listed';`),
  },
  ...[['article-arabic', 1], ['article-urdu', 2], ['article-english', 4]].map(([name, id]) => ({
    name,
    route: `/articles/${id}`,
    prepare: withHelpers(`return (await waitForVisible('.article-reader-body', 15000)) ? null : 'the article did not open';`),
  })),
  {
    name: 'author-profile',
    route: '/articles',
    prepare: withHelpers(`
      // Start-up routes once more at its end; the click comes after that.
      for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      const link = await waitForVisible('#articles-list .card-author-link', 15000);
      if (!link) return 'no author link';
      link.click();
      return (await waitForVisible('#author-articles-list .medium-article-card', 15000)) ? null : 'the author has no articles listed';`),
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
  readerModalState('reader-library', `
    Library.open();
    if (!(await until(() => document.querySelectorAll('#vl-lib-list .vl-lib-book').length))) return 'no books were listed';
    return null;`),
  readerModalState('reader-library-authors', `
    Library.open();
    Library.setMode('authors');
    if (!(await until(() => document.querySelector('#vl-lib-list .vl-lib-author')))) return 'no authors were listed';
    return null;`),
  readerModalState('reader-library-categories', `
    Library.open();
    Library.setMode('categories');
    if (!(await until(() => document.querySelector('#vl-lib-list .vl-lib-category')))) return 'no categories were listed';
    return null;`),
  readerModalState('reader-library-filter', `
    Library.open();
    Library.setMode('categories');
    if (!(await until(() => document.querySelector('#vl-lib-list .vl-lib-category')))) return 'no categories were listed';
    document.querySelector('#vl-lib-list .vl-lib-category').click();
    if (!(await until(() => !document.getElementById('vl-lib-crumb').hidden && document.querySelector('#vl-lib-list .vl-lib-book')))) return 'the filter listed no books';
    return null;`),
  // The book on screen saved from the top bar, then the shelf. Once saved, the
  // book opens from its saved copy, which has no save button.
  readerModalState('reader-shelf', `
    const button = document.getElementById('btn-opfs-save');
    await until(() => !button.hidden, 3000);
    if (!button.hidden && !button.classList.contains('cached')) button.click();
    if (!button.hidden && !(await until(() => button.classList.contains('cached'), 30000))) return 'the book was not saved';
    Shelf.open();
    if (!(await until(() => document.querySelector('#shelf-list .vl-shelf-row')))) return 'the shelf is empty';
    document.getElementById('vl-toast')?.setAttribute('hidden', '');
    return null;`),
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
