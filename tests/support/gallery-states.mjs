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


// States drawn for a signed-in account get a sign-in link (`signInAs`), handed
// to the page as the desktop's deep link would be.
const signInWithLink = `
  const given = arguments[0];
  for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
  if (!given || !(await window.handleSignInLink(given.link))) return 'the sign-in link was not accepted';`;

// The article writer, open on a new article for the demo writer; `stage` fills it.
const writerState = (name, stage) => ({
  name,
  route: '/articles',
  signInAs: { email: 'writer@safhar.example', name: 'Fatima Writer' },
  prepare: withHelpers(`
    ${signInWithLink}
    await window.showArticleWriter();
    if (!(await waitForVisible('#tiptap-container .ProseMirror', 15000))) return 'the editor did not open';
    ${stage || 'return null;'}`),
});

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
    window.Features?.showChrome?.(false); // the picture shows the chrome, not its auto-hide
    // Settled, and the book's extras read: its title replaces the address's
    // name in the tab and the title bar.
    const end = Date.now() + 8000;
    while (Date.now() < end && !(window.PdfRenderer.isSettled() && !window.Toolbar.fitPending && !ReaderState.outlinePending)) await new Promise((r) => setTimeout(r, 100));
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
    window.Features?.showChrome?.(false); // the picture shows the chrome, not its auto-hide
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
    window.Features?.showChrome?.(false); // the picture shows the chrome, not its auto-hide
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
    window.Features?.setDisplay?.({ mode: 'day' });
    const wanted = localStorage.getItem('lib_theme') === 'dark' ? 'dark' : 'light';
    if (window.ReaderState && ReaderState.theme !== wanted) ReaderState.toggleTheme();
    if (!(await waitForVisible('.vl-page-wrap[data-page="1"] canvas', 20000))) return 'page 1 was not drawn';
    window.Features?.showChrome?.(false); // the picture shows the chrome, not its auto-hide
    const until = async (check, ms = 15000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 100)); return check(); };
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
    window.Features?.showChrome?.(false); // the picture shows the chrome, not its auto-hide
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

// The offline library with a single book and two volumes of a four-volume
// work saved (saved once; later languages and themes find them saved).
const offlineShelfState = (name, tab, stage) => ({
  name,
  route: '/offline',
  prepare: withHelpers(`
    const end = Date.now() + 10000;
    while (Date.now() < end && !(window.storageManager && window.storageManager.isReady)) await new Promise((r) => setTimeout(r, 100));
    const saved = window._opfsCachedIds || new Set();
    const work = async (slug) => (await window.apiFetch('/api/works/' + slug)).work;
    const button = () => document.createElement('button');
    if (!saved.has('2')) { const w = await work('tafsir-al-jalalayn'); await window.handleSaveOffline('2', w, button()); }
    if (!saved.has('1')) {
      const w = await work('tafsir-ibn-kathir');
      await window.handleSaveOfflineVolumes('1', w, w.volumes.filter((v) => v.volume_number === 2 || v.volume_number === 3), button());
    }
    window.switchOfflineTab('${tab}', 'replace');
    await window.updateOPFSStats();
    ${stage}`),
});

/** A state that needs nothing but time for its list to arrive. */
// The sign-in modal in one state of the hand-shake. `stage` brings it about
// with the page's own entry points: the deep-link event the host would send,
// and the exchange request held or failed where the state needs it.
const signInState = (name, stage) => ({
  name,
  route: '/library',
  prepare: withHelpers(`
    // Routing at the end of start-up closes a modal opened before it: wait
    // for start-up, and open the modal again should it close all the same.
    let opened = false;
    for (let attempt = 0; attempt < 3 && !opened; attempt += 1) {
      for (let i = 0; i < 300 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      const login = await waitForVisible('#navbar-login-btn');
      if (!login) return 'no Login button';
      login.click();
      opened = !!(await waitForVisible('#google-signin-btn', 4000));
    }
    if (!opened) return 'the modal shows no sign-in button';
    await window.attachDeepLinkListener();
    const deliver = (link) => window.__SAFHAR__.__deliver({ event: 'deep-link://new-url', payload: [link + '&n=' + Date.now()] });
    const holdExchange = (answer) => {
      const original = window.fetch;
      window.fetch = (input, init) => (String(input && input.url || input).includes('/api/auth/desktop/exchange') ? answer() : original(input, init));
    };
    const until = async (check, ms = 5000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 50)); return check(); };
    const statusIs = (state, reason) => {
      const box = document.getElementById('auth-modal-status');
      return !box.hidden && box.dataset.state === state && (!reason || box.dataset.reason === reason);
    };
    ${stage}`),
});

// The navbar of a signed-in reader, its menu closed or open.
const signedInState = (name, openMenu) => ({
  name,
  route: '/library',
  prepare: withHelpers(`
    for (let i = 0; i < 300 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
    if (!(await waitForVisible('#navbar-login-btn'))) return 'no account section';
    window.AppState.currentUser = { display_name: 'Amina Yusuf', email: 'amina@example.org' };
    window.renderAccountSection();
    if (${openMenu}) window.toggleUserDropdown();
    return (await waitForVisible(${openMenu} ? '#user-dropdown .user-dropdown' : '#user-dropdown .navbar-user-btn', 3000)) ? null : 'the account menu is not visible';`),
});

// A signed-in reader with lists, drawn from canned answers over real demo
// works: the gallery has no sign-in of its own. `stage` runs last.
// Reading lists and the profile of the demo reader, signed in for real; the
// list "كتب الحديث" also holds a file from the device.
const readerListsState = (name, stage) => ({
  name,
  route: '/library',
  signInAs: { email: 'reader@safhar.example', name: 'قارئ تجريبي' },
  prepare: withHelpers(`
    ${signInWithLink}
    const { lists } = await window.apiFetch('/api/lists', { method: 'GET' });
    const readLaterId = (lists.find((l) => l.is_default) || {}).list_id;
    const hadithId = (lists.find((l) => l.name === 'كتب الحديث') || {}).list_id;
    window.SafharStateStore.setJSON('localReadingListItems', { [hadithId]: [{ hash: 'notes.pdf_2048000', name: 'ملاحظات الدرس.pdf', size: 2048000, ts: 1 }] });
    window.renderAccountSection();
    const until = async (check, ms = 8000) => { const end = Date.now() + ms; while (Date.now() < end && !check()) await new Promise((r) => setTimeout(r, 50)); return check(); };
    ${stage}`),
});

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
    prepare: withHelpers(`
      // Start-up routes once more at its end and would draw the list again, closed.
      for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      for (const century of ['3', '7']) {
        const header = await waitForVisible('.author-century-header[data-century="' + century + '"]', 20000);
        if (!header) return 'no century groups';
        if (header.getAttribute('aria-expanded') !== 'true') header.click();
      }
      return (await waitForVisible('[data-century="7"] + .author-century-body .split-list-item', 15000)) ? null : 'the group showed no authors';`),
  },
  {
    name: 'author-books',
    route: '/library/authors',
    prepare: withHelpers(`
      // Start-up routes once more at its end and would draw the list again, closed.
      for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      const header = await waitForVisible('.author-century-header[data-century="7"]', 20000);
      if (!header) return 'no century groups';
      if (header.getAttribute('aria-expanded') !== 'true') header.click();
      const author = await waitForVisible('.split-list-item[data-author-id="13"]');
      if (!author) return 'the author is not listed';
      author.click();
      return (await waitForVisible('#author-books-list-container .book-row, #author-books-list-container .book-card')) ? null : 'no books of the author';`),
  },
  {
    name: 'categories',
    route: '/library/categories',
    prepare: withHelpers(`
      // Start-up routes once more at its end and would draw the list again, closed.
      for (let i = 0; i < 400 && !window.__safharInitDone; i += 1) await new Promise((r) => setTimeout(r, 50));
      const category = await waitForVisible('.split-list-item[data-category-id="2"]', 20000);
      if (!category) return 'no categories';
      category.click();
      return (await waitForVisible('#category-books-list-container .book-row, #category-books-list-container .book-card')) ? null : 'no books of the category';`),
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
      return (await waitForVisible('#screen-search .book-row, #screen-search .book-card')) ? null : 'no search results appeared';`),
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
      // A hover shows the preview (a click on a shown one would close it again).
      thumb.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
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
    // The device's catalogue draws the list once the server has failed to answer.
    prepare: withHelpers(`
      return (await waitForVisible('.book-row, .book-card', 15000)) ? null : 'no rows from the device catalogue';`),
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
      let button = await waitForVisible('#book-page-offline:not([disabled])', 15000);
      if (!button) return 'no save button';
      // The offline shelves' states save two of its volumes, and a saved
      // book's button removes it: a later pass first takes them away.
      if (button.classList.contains('cached')) {
        button.click();
        const end = Date.now() + 10000;
        while (Date.now() < end && !(document.querySelector('#book-page-offline:not([disabled]):not(.cached)'))) await new Promise((r) => setTimeout(r, 100));
        document.querySelectorAll('.toast-message').forEach((t) => t.remove());
        button = document.querySelector('#book-page-offline:not([disabled]):not(.cached)');
        if (!button) return 'its saved volumes were not removed';
      }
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
  writerState('writer-empty', ''),
  writerState('writer-mixed', `
    document.getElementById('write-article-title').value = 'اردو نثر کے اسالیب';
    document.getElementById('write-article-title').dispatchEvent(new Event('input'));
    const editor = document.querySelector('#tiptap-container .ProseMirror').editor;
    const t = (text, marks) => ({ type: 'text', text, ...(marks ? { marks } : {}) });
    editor.commands.setContent({ type: 'doc', content: [
      { type: 'heading', attrs: { level: 2, lang: 'ur' }, content: [t('تمہید')] },
      { type: 'paragraph', attrs: { lang: 'ur' }, content: [t('اردو نثر کی تاریخ میں '), t('سر سید احمد خان', [{ type: 'bold' }]), t(' کا مقام بہت بلند ہے۔')] },
      { type: 'paragraph', attrs: { lang: 'ar' }, content: [t('قال الجاحظ: '), t('الكتاب نعم الذخر والعقدة', [{ type: 'footnoteMark', attrs: { id: 'fn-1', number: 1, text: 'البيان والتبيين' } }])] },
      { type: 'blockquote', attrs: { lang: 'en' }, content: [{ type: 'paragraph', attrs: { lang: 'en' }, content: [t('Prose is architecture, not interior decoration.')] }] },
      { type: 'paragraph', attrs: { lang: 'ar' }, content: [t('[1] البيان والتبيين، ج ١')] },
    ] }, { emitUpdate: true });
    editor.commands.focus('end', { scrollIntoView: false });
    return null;`),
  writerState('writer-publish-dialog', `
    document.getElementById('write-article-title').value = 'منهج المحدثين';
    const editor = document.querySelector('#tiptap-container .ProseMirror').editor;
    editor.commands.setContent('<p lang="ar">مقدمة في مناهج المحدثين وشروط الصحيح عندهم.</p>', { emitUpdate: true });
    await window.submitArticleForReview();
    return (await waitForVisible('#btn-confirm-publish', 5000)) ? null : 'the publish dialog did not open';`),
  {
    name: 'my-articles',
    route: '/articles',
    signInAs: { email: 'writer@safhar.example', name: 'Fatima Writer' },
    prepare: withHelpers(`
      ${signInWithLink}
      window.showScreen('my-articles');
      return (await waitForVisible('#my-drafts-full-list .my-draft-item', 15000)) ? null : 'no articles were listed';`),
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
  // Layouts are kept for every book: the state puts the stored choice back
  // at once, so the states after it open in the usual column.
  readerModalState('reader-spread', `
    Features.layout.choose({ scroll: 'vertical', spread: 'odd' });
    localStorage.removeItem('vl_spread_mode');
    localStorage.removeItem('vl_scroll_mode');
    ReaderState.openSidebar();
    Sidebar.activateTab('settings');
    document.getElementById('set-h-spread').scrollIntoView({ block: 'center' });
    await until(() => PdfRenderer.isSettled() && !Toolbar.fitPending && document.querySelectorAll('.vl-page-wrap canvas').length >= 2, 8000);
    return document.querySelector('.vl-viewer[data-spread-mode="odd"]') ? null : 'the spread is not shown';`),
  readerModalState('reader-wrapped', `
    Features.layout.choose({ scroll: 'wrapped' });
    localStorage.removeItem('vl_scroll_mode');
    ReaderState.closeSidebar();
    Toolbar._fitPage();
    await until(() => PdfRenderer.isSettled() && !Toolbar.fitPending, 8000);
    return document.querySelector('.vl-viewer[data-scroll-mode="wrapped"]') ? null : 'the rows are not shown';`),
  readerModalState('reader-immersive', `
    Features.hideChrome();
    await new Promise((r) => setTimeout(r, 400));
    return document.body.classList.contains('vl-chrome-hidden') ? null : 'the chrome stayed';`),
  readerModalState('reader-presentation', `
    Toolbar._goToPage(2);
    Features.presentation.enter();
    await until(() => PdfRenderer.isSettled() && document.querySelector('.vl-page-shown canvas'), 8000);
    return document.body.classList.contains('vl-presenting') ? null : 'the presentation did not start';`),
  readerModalState('reader-crop', `
    ReaderState.closeSidebar();
    await until(() => PdfRenderer.isSettled() && !Toolbar.fitPending, 8000);
    if (!Features.pageImages.startCrop()) return 'the crop did not start';
    const layer = document.querySelector('.vl-crop-layer');
    const box = layer.parentElement.querySelector('canvas').getBoundingClientRect();
    const at = (x, y) => ({ bubbles: true, pointerId: 4, button: 0, clientX: box.left + x * box.width, clientY: box.top + y * box.height });
    layer.dispatchEvent(new PointerEvent('pointerdown', at(0.2, 0.25)));
    layer.dispatchEvent(new PointerEvent('pointermove', at(0.8, 0.5)));
    layer.dispatchEvent(new PointerEvent('pointerup', at(0.8, 0.5)));
    return document.querySelector('.vl-crop-rect:not([hidden])') ? null : 'no rectangle chosen';`),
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
  offlineShelfState('offline-shelf', 'all-books', `
    return (await waitForVisible('#local-books-list-container .book-row, #local-books-list-container .book-card')) ? null : 'no saved books shown';`),
  offlineShelfState('offline-authors', 'authors', `
    return (await waitForVisible('#offline-author-books-container .book-row, #offline-author-books-container .book-card')) ? null : 'no books of the author';`),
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
  signInState('sign-in-modal', `return null;`),
  signInState('sign-in-waiting', `
    window.handleGoogleSignIn();
    return (await until(() => statusIs('waiting'))) ? null : 'the modal does not wait for the browser';`),
  signInState('sign-in-exchanging', `
    holdExchange(() => new Promise(() => {}));
    deliver('safhar://auth?code=gallery-held');
    return (await until(() => statusIs('exchanging'))) ? null : 'the exchange state did not show';`),
  signInState('sign-in-cancelled', `
    deliver('safhar://auth?error=access_denied');
    return (await until(() => statusIs('failed', 'cancelled'))) ? null : 'the cancelled state did not show';`),
  signInState('sign-in-code-rejected', `
    holdExchange(async () => new Response(JSON.stringify({ error: 'Invalid or already used sign-in code' }), { status: 400, headers: { 'content-type': 'application/json' } }));
    deliver('safhar://auth?code=gallery-spent');
    return (await until(() => statusIs('failed', 'rejected'))) ? null : 'the rejected state did not show';`),
  signInState('sign-in-offline', `
    holdExchange(() => Promise.reject(new TypeError('Failed to fetch')));
    deliver('safhar://auth?code=gallery-offline');
    return (await until(() => statusIs('failed', 'offline'))) ? null : 'the offline state did not show';`),
  readerListsState('reading-lists', `
    window.navigateToPath('/reading-lists');
    return (await waitForVisible('#reading-list-books-container .book-readlater-btn.saved')) ? null : 'the read-later list was not drawn';`),
  readerListsState('reading-list-books', `
    window.navigateToPath('/reading-lists');
    if (!(await waitForVisible(\`.reading-list-tab[data-list-id="\${hadithId}"]\`))) return 'no list tabs';
    window.selectReadingList(hadithId);
    return (await waitForVisible('#reading-list-books-container .reading-list-device-item')) ? null : 'the list with a device file was not drawn';`),
  readerListsState('reading-list-loading', `
    window.navigateToPath('/reading-lists');
    if (!(await waitForVisible(\`.reading-list-tab[data-list-id="\${readLaterId}"].active\`))) return 'no list tabs';
    const original = window.fetch;
    window.fetch = (input, init) => (/\\/api\\/lists\\/\\d+\\/items/.test(String(input && input.url || input)) ? new Promise(() => {}) : original(input, init));
    window.selectReadingList(hadithId);
    return (await waitForVisible('#reading-list-books-container .skeleton-row', 3000)) ? null : 'the list being loaded shows no placeholders';`),
  readerListsState('reading-list-add-books', `
    window.navigateToPath('/reading-lists');
    if (!(await waitForVisible(\`.reading-list-tab[data-list-id="\${readLaterId}"].active\`))) return 'no list tabs';
    window.showAddBooksModal();
    return (await waitForVisible('#add-books-results .add-books-result-row')) ? null : 'the add-books dialog shows no works';`),
  readerListsState('profile-editor', `
    window.navigateToPath('/profile');
    return (await waitForVisible('#profile-name-form #profile-display-name')) ? null : 'the profile form is not visible';`),
  // The demo writer has published articles, so the dialog asks what becomes of them.
  { ...readerListsState('delete-account-dialog', `
    window.navigateToPath('/profile');
    if (!(await waitForVisible('#profile-delete-account-btn'))) return 'no delete button';
    window.openDeleteAccountModal();
    if (!(await waitForVisible('#delete-account-form .delete-account-article-box'))) return 'the deletion dialog did not open';
    const field = document.getElementById('delete-account-confirm');
    field.value = 'DELETE';
    field.dispatchEvent(new Event('input'));
    return null;`), signInAs: { email: 'writer@safhar.example', name: 'Fatima Writer' } },
  signedInState('signed-in-navbar', false),
  signedInState('account-menu', true),
];
