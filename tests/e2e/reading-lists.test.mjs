// Reading lists, read-later, the profile and account deletion in the browser
// mode, against the reference server and its demo reader (who starts with a
// read-later list and two lists of their own).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startStack } from './harness.mjs';
import { assertSeen } from './visual-checks.mjs';
import { signInLinkFromServer } from '../support/sign-in.mjs';
import { ROOT } from '../support/paths.mjs';

const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';
const READER = { email: 'reader@safhar.example', name: 'قارئ تجريبي' };

let stack;
let page;
const requests = [];
const pageErrors = [];

async function booted(action) {
  const done = new Promise((resolve) => page.on('console', function once(m) {
    if (m.text() === FINAL_LINE) { page.off('console', once); resolve(); }
  }));
  await action();
  await done;
  await recordToasts();
}

before(async () => {
  stack = await startStack({ demo: true });
  page = await stack.context.newPage();
  page.on('request', (r) => requests.push({ method: r.method(), path: new URL(r.url()).pathname, body: r.postData() }));
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) pageErrors.push(m.text()); });
  await booted(() => page.goto(stack.appUrl + '/'));
  await signIn();
});

after(async () => { await stack.stop(); });

async function signIn() {
  const link = await signInLinkFromServer(`${stack.serverOrigin}/api/auth/google?client=desktop`, READER);
  const token = new URL(stack.launchUrl).searchParams.get('token');
  await fetch(`${stack.appUrl}/__launch?token=${token}`, { method: 'POST', body: JSON.stringify({ argv: ['safhar-library', link] }) });
  await page.waitForFunction(() => window.AppState.currentUser);
}

/** The server's view of the reader's lists, asked with the page's own token. */
function serverLists() {
  return page.evaluate(async () => {
    const lists = (await (await window.authFetch('/api/lists')).json()).lists;
    const out = {};
    for (const list of lists) {
      const works = (await (await window.authFetch(`/api/lists/${list.list_id}/items`)).json()).works;
      out[list.name] = { id: list.list_id, isDefault: list.is_default, works: works.map((w) => String(w.work_id)).sort() };
    }
    return out;
  });
}

const go = (path) => page.evaluate((p) => window.navigateToPath(p), path);
/** Keeps every toast the page shows, so a later one cannot hide an earlier one from the test. */
const recordToasts = () => page.evaluate(() => {
  window.__toasts = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) if (node.classList?.contains('toast-message')) window.__toasts.push(node.textContent);
    }
  }).observe(document.body, { childList: true, subtree: true });
});
const clearToast = () => page.evaluate(() => { window.__toasts = []; });
async function toastSaying(fragment) {
  await page.waitForFunction((f) => window.__toasts.some((text) => text.includes(f)), fragment);
}

async function openListsScreen() {
  await go('/reading-lists');
  await page.waitForFunction(() => document.querySelector('#reading-lists-tabs .reading-list-tab.active'));
}

async function selectList(name) {
  await page.locator('.reading-list-tab', { hasText: name }).first().click();
  await page.waitForFunction((n) => document.querySelector('.reading-list-tab.active .reading-list-tab-name')?.textContent === n, name);
  // Loaded: the list's own rows or its message, not the placeholders of its load.
  await page.waitForFunction(() => !document.querySelector('#reading-list-books-container[aria-busy]')
    && (!document.querySelector('#reading-list-books-container .empty-state')
      || document.querySelector('#reading-list-books-container .empty-state h3')?.textContent));
}

const listRowIds = () => page.evaluate(() => [...document.querySelectorAll('#reading-list-books-container > .book-row, #reading-list-books-container > .book-card')]
  .map((row) => row.dataset.bookId).sort());

async function libraryRows() {
  await go('/library');
  await page.waitForFunction(() => document.querySelectorAll('#all-books-list-container > .book-row, #all-books-list-container > .book-card').length >= 5);
  return page.evaluate(() => [...document.querySelectorAll('#all-books-list-container > .book-row, #all-books-list-container > .book-card')]
    .map((row) => ({ id: row.dataset.bookId, slug: row.dataset.slug })));
}

async function openBookPage(slug) {
  await go('/books/' + encodeURIComponent(slug));
  await page.waitForFunction(() => document.querySelector('#book-page-content .book-page:not(.book-page-loading) #book-page-readlater'));
}

async function chooseList(name) {
  await page.waitForSelector('.add-to-list-dialog .add-to-list-choice');
  await assertSeen(page, '.add-to-list-dialog .add-to-list-choice', 'the list chooser');
  await page.locator('.add-to-list-choice', { hasText: name }).click();
  await page.waitForFunction(() => !document.querySelector('.add-to-list-dialog'));
}

async function createList(name) {
  await page.click('#reading-list-create-btn');
  await assertSeen(page, '#list-modal-input', 'the list name box');
  await page.fill('#list-modal-input', name);
  await page.click('#list-modal-submit');
}

test('a list: created, three books added from three screens, one removed, all opened in the reader', async () => {
  await openListsScreen();
  await assertSeen(page, '#reading-lists-tabs .reading-list-tab.active', 'the selected list tab');
  const first = await page.evaluate(() => window.AppState.readingLists[0]);
  assert.equal(first.is_default, true, 'the default list comes first');
  assert.equal(await page.isHidden('#reading-list-manage-btn'), true, 'the default list offers neither rename nor delete');

  await createList('Evening reading');
  await page.waitForFunction(() => document.querySelector('.reading-list-tab.active .reading-list-tab-name')?.textContent === 'Evening reading');
  await assertSeen(page, '#reading-list-manage-btn', 'rename and delete for a list of the reader');
  // The new list's books are asked for after its tab is drawn.
  await page.waitForSelector('#reading-list-books-container .empty-state');
  await assertSeen(page, '#reading-list-books-container .empty-state', 'the empty list');

  // 1. From the add-books dialog of the lists screen.
  await page.click('#reading-list-add-books-btn');
  await page.waitForSelector('#add-books-results .add-books-result-row');
  await assertSeen(page, '#add-books-results .add-books-result-row .add-books-add-btn', 'an add button');
  const fromDialog = await page.getAttribute('#add-books-results .add-books-add-btn', 'data-work-id');
  await page.click('#add-books-results .add-books-add-btn');
  await page.waitForSelector('#add-books-results .add-books-add-btn.added');
  await page.evaluate(() => window.closeAddBooksModal());

  // 2. From a row of the library, through its more menu.
  const rows = await libraryRows();
  const fromRow = rows.find((r) => r.id !== fromDialog);
  await page.click(`#all-books-list-container > [data-book-id="${fromRow.id}"] .book-more-btn`);
  await page.click('.book-more-popover:not([hidden]) .book-addlist-btn');
  await chooseList('Evening reading');

  // 3. From a book page.
  const fromPage = rows.find((r) => r.id !== fromDialog && r.id !== fromRow.id);
  await openBookPage(fromPage.slug);
  await page.click('#book-page-addlist');
  await chooseList('Evening reading');

  let lists = await serverLists();
  assert.deepEqual(lists['Evening reading'].works, [fromDialog, fromRow.id, fromPage.id].sort());

  await openListsScreen();
  await selectList('Evening reading');
  await page.waitForFunction(() => document.querySelectorAll('#reading-list-books-container > .book-row, #reading-list-books-container > .book-card').length === 3);
  await assertSeen(page, '#reading-list-books-container .list-remove-btn', 'the remove button of a row');
  await page.click(`#reading-list-books-container > [data-book-id="${fromRow.id}"] .list-remove-btn`);
  await page.waitForFunction(() => document.querySelectorAll('#reading-list-books-container > .book-row, #reading-list-books-container > .book-card').length === 2);
  lists = await serverLists();
  assert.deepEqual(lists['Evening reading'].works, [fromDialog, fromPage.id].sort());

  // Opening the list puts its books into the reader's tabs and opens the reader.
  await page.evaluate(() => sessionStorage.removeItem('vl_tabs_v1'));
  await Promise.all([page.waitForURL(/\/vlereader\//), page.click('#reading-list-open-all-btn')]);
  const tabs = await page.evaluate(() => JSON.parse(sessionStorage.getItem('vl_tabs_v1')).tabs.map((t) => t.source.slug));
  assert.equal(tabs.length, 2);
  await page.waitForFunction(() => document.querySelectorAll('.vl-tab').length === 2);
  await page.evaluate(() => sessionStorage.removeItem('vl_tabs_v1'));
  await booted(() => page.goto(stack.appUrl + '/?route=' + encodeURIComponent('/reading-lists')));
  await page.waitForFunction(() => document.querySelector('.reading-list-tab.active'));
});

test('a PDF from the device joins the list, saved offline, with a cover from its first page', async () => {
  await openListsScreen();
  await selectList('Evening reading');
  await page.click('#reading-list-add-books-btn');
  await page.click('.add-books-source-tab[data-value="local"]');
  await assertSeen(page, '.add-books-upload', 'the upload button');
  const buffer = fs.readFileSync(path.join(ROOT, 'var/demo/files/books/sharh-ibn-aqil/book.pdf'));
  await page.setInputFiles('#add-books-file-input', { name: 'درس الليلة.pdf', mimeType: 'application/pdf', buffer });
  await page.waitForSelector('#add-books-local-results .add-books-add-btn.added');
  await page.evaluate(() => window.closeAddBooksModal());
  await page.waitForSelector('#reading-list-books-container .reading-list-device-item');
  const hash = `درس الليلة.pdf_${buffer.length}`;
  await page.waitForFunction((h) => Object.values(window.SafharStateStore.getJSON('localReadingListItems', {})).flat()
    .some((item) => item.hash === h && item.coverDataUrl?.startsWith('data:image/jpeg')), hash);
  await page.waitForFunction(() => document.querySelector('.reading-list-device-item .book-bar-cover')?.src.startsWith('data:image/jpeg'));
  assert.equal(await page.textContent('.reading-list-device-item .book-bar-title'), 'درس الليلة.pdf');
  assert.ok(await page.evaluate((h) => window.storageManager.hasBook(h), hash), 'saved in offline storage');
  // Taken off the list, the file stays saved on the device.
  await page.click('.reading-list-device-item .device-item-remove-btn');
  await page.waitForFunction(() => !document.querySelector('.reading-list-device-item'));
  assert.ok(await page.evaluate((h) => window.storageManager.hasBook(h), hash));
});

test('read later from a row shows on the book page and in the list, and after a reload', async () => {
  const rows = await libraryRows();
  const before = await serverLists();
  const defaultList = Object.entries(before).find(([, l]) => l.isDefault);
  const target = rows.find((r) => !defaultList[1].works.includes(r.id));
  const inline = `#all-books-list-container > [data-book-id="${target.id}"] .book-row-actions > .book-readlater-btn, #all-books-list-container > [data-book-id="${target.id}"] .book-card-actions > .book-readlater-btn`;
  // The marks of the rows already in the default list are drawn.
  const marked = defaultList[1].works.find((id) => rows.some((r) => r.id === id));
  if (marked) await page.waitForSelector(`#all-books-list-container > [data-book-id="${marked}"] .book-readlater-btn.saved`);

  await page.click(inline);
  await page.waitForSelector(`${inline.split(',')[0]}.saved`);
  await toastSaying(await page.evaluate(() => window.t('readingLists.savedToast')));
  assert.ok((await serverLists())[defaultList[0]].works.includes(target.id));

  await openBookPage(target.slug);
  await page.waitForSelector('#book-page-readlater.saved');
  await assertSeen(page, '#book-page-readlater.saved', 'the marked Read later button of the book page');

  await openListsScreen();
  await selectList(defaultList[0]);
  await page.waitForFunction((id) => document.querySelector(`#reading-list-books-container > [data-book-id="${id}"]`), target.id);

  await booted(() => page.reload());
  await page.waitForFunction(() => window.AppState.currentUser);
  await libraryRows();
  await page.waitForSelector(`#all-books-list-container > [data-book-id="${target.id}"] .book-readlater-btn.saved`);
  await openListsScreen();
  assert.ok(await page.locator('.reading-list-tab-name', { hasText: 'Evening reading' }).count(), 'the created list is still there');
});

test('failures: a 401 refreshes once, a 500 and an unreachable server roll the change back with a message', async () => {
  const rows = await libraryRows();
  const target = rows[rows.length - 1];
  const button = `#all-books-list-container > [data-book-id="${target.id}"] .book-row-actions > .book-readlater-btn`;
  const isSaved = () => page.evaluate((sel) => document.querySelector(sel).classList.contains('saved'), button);
  const toggle = '**/api/lists/read-later/*/toggle';
  const start = await isSaved();

  // 401 once: the token is refreshed and the toggle sent again.
  let refused = 0;
  await page.route(toggle, (route) => (refused++ === 0
    ? route.fulfill({ status: 401, contentType: 'application/json', body: '{"error":"expired"}' }) : route.continue()));
  const refreshes = requests.filter((r) => r.path === '/api/auth/refresh').length;
  await page.click(button);
  await page.waitForFunction(([sel, want]) => document.querySelector(sel).classList.contains('saved') === want && !document.querySelector(sel).disabled, [button, !start]);
  await toastSaying(await page.evaluate((s) => window.t(s ? 'readingLists.removedToast' : 'readingLists.savedToast'), start));
  assert.equal(requests.filter((r) => r.path === '/api/auth/refresh').length - refreshes, 1);
  await page.unroute(toggle);
  const afterRefresh = await isSaved();

  // 500: the mark comes back and the server's reason is shown.
  await page.route(toggle, (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"The list store is broken"}' }));
  await page.click(button);
  await toastSaying('The list store is broken');
  assert.equal(await isSaved(), afterRefresh, 'the optimistic mark was taken back');
  await page.unroute(toggle);

  // Server unreachable: refused with its message, nothing changed on the server.
  const before = await serverLists();
  await page.route('**/api/lists/**', (route) => route.abort());
  await clearToast();
  await page.click(button);
  await toastSaying(await page.evaluate(() => window.t('readingLists.serverUnreachable')));
  assert.equal(await isSaved(), afterRefresh);

  await openListsScreen().catch(() => {});
  await page.unroute('**/api/lists/**');
  await openListsScreen();
  await selectList('Evening reading');
  const shown = await listRowIds();
  await page.route('**/api/lists/*/items/*', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{}' }));
  await page.click(`#reading-list-books-container > [data-book-id="${shown[0]}"] .list-remove-btn`);
  await toastSaying(await page.evaluate(() => window.t('readingLists.genericError')));
  assert.deepEqual(await listRowIds(), shown, 'the removed row came back');
  await page.unroute('**/api/lists/*/items/*');
  assert.deepEqual(await serverLists(), before, 'nothing half-done on the server');
});

test('a list being loaded shows placeholders, never the books of the list shown before', async () => {
  await openListsScreen();
  await selectList('Evening reading');
  const evening = await listRowIds();
  const other = await page.evaluate(() => [...document.querySelectorAll('.reading-list-tab:not(.active) .reading-list-tab-name')].map((n) => n.textContent)[0]);
  await selectList(other);
  const before = await listRowIds();
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/lists/*/items', async (route) => { await held; await route.continue(); });
  await page.locator('.reading-list-tab', { hasText: 'Evening reading' }).first().click();
  await page.waitForSelector('#reading-list-books-container[aria-busy] .skeleton-row');
  await assertSeen(page, '#reading-list-books-container .skeleton-row', 'the placeholder row of a list being loaded');
  assert.deepEqual(await listRowIds(), [], `the books of "${other}" (${before}) are not shown under "Evening reading"`);
  release();
  await selectList('Evening reading');
  assert.deepEqual(await listRowIds(), evening);
  await page.unroute('**/api/lists/*/items');
});

test('1,200 read-later buttons are asked about in three batches, without errors', async () => {
  const answer = await page.evaluate(async () => {
    const box = document.createElement('div');
    box.id = 'many-readlater';
    box.innerHTML = Array.from({ length: 1200 }, (_, i) => `<button class="book-readlater-btn" data-work-id="${i + 1}"></button>`).join('');
    document.body.append(box);
    const sent = [];
    const original = window.fetch;
    window.fetch = (url, init) => { if (String(url).endsWith('/read-later/status')) sent.push(JSON.parse(init.body).work_ids.length); return original(url, init); };
    try {
      await window.refreshReadLaterButtonStates('many-readlater');
      await window.refreshReadLaterButtonStates('many-readlater'); // known now: asks nothing
    } finally {
      window.fetch = original;
    }
    const saved = [...box.querySelectorAll('.saved')].map((b) => b.dataset.workId);
    box.remove();
    return { sent, saved };
  });
  assert.ok(answer.sent.length === 3 && answer.sent.every((n) => n <= 500), `batches: ${answer.sent}`);
  assert.ok(answer.saved.length > 0, 'the default list\'s works are marked');
  assert.deepEqual(pageErrors, []);
});

test('hostile list names and a hostile bio are shown as text and bounded as the server bounds them', async () => {
  await openListsScreen();
  const hostile = '<img src=x onerror="window.__pwned=1">\u202Eevil';
  await createList(hostile);
  await page.waitForFunction((n) => document.querySelector('.reading-list-tab.active .reading-list-tab-name')?.textContent === n, hostile);
  await createList('ا'.repeat(10000));
  await page.waitForFunction(() => document.querySelector('.reading-list-tab.active .reading-list-tab-name')?.textContent.startsWith('اا'));
  const longName = await page.textContent('.reading-list-tab.active .reading-list-tab-name');
  assert.equal(longName.length, 100, 'the name box holds what the server accepts');
  const tab = await assertSeen(page, '.reading-list-tab.active', 'the long-named tab');
  assert.ok(tab.width < 400, `the tab stays narrow (${tab.width}px)`);

  // Renaming the hostile list; then deleting it after the question.
  await selectList(hostile);
  await page.click('#reading-list-delete-btn');
  await assertSeen(page, '.list-delete-dialog .list-delete-confirm-btn', 'the delete question');
  assert.ok((await page.textContent('.list-delete-dialog p')).includes('<img'));
  await page.click('.list-delete-dialog .list-delete-confirm-btn');
  await page.waitForFunction(() => ![...document.querySelectorAll('.reading-list-tab-name')].some((n) => n.textContent.includes('<img')));
  assert.equal(await page.evaluate(() => window.AppState.readingLists[0].list_id === window.AppState.readingListSelectedId), true, 'the first list is selected');

  await go('/profile');
  await page.waitForFunction(() => document.getElementById('profile-display-name')?.value);
  await assertSeen(page, '#profile-name-form #profile-save-btn', 'the profile save button');
  assert.equal(await page.textContent('#profile-email'), READER.email);
  await page.fill('#profile-display-name', 'Reader <b onmouseover=alert(1)>bold</b>');
  await page.fill('#profile-bio', '\u202E<script>window.__pwned=2</script>' + 'x'.repeat(10000));
  await page.click('#profile-save-btn');
  await toastSaying('تم تحديث الملف الشخصي بنجاح');
  const user = await page.evaluate(() => window.AppState.currentUser);
  assert.equal(user.bio.length, 500);
  assert.equal(await page.textContent('.navbar-user-name'), 'Reader <b onmouseover=alert(1)>bold</b>');
  // A refused update keeps the typed values and says why.
  await page.route('**/api/users/profile', (route) => route.fulfill({ status: 400, contentType: 'application/json', body: '{"success":false,"error":"Display name is required"}' }));
  await page.fill('#profile-display-name', 'Kept');
  await page.click('#profile-save-btn');
  await toastSaying('Display name is required');
  assert.equal(await page.inputValue('#profile-display-name'), 'Kept');
  assert.equal(await page.isEnabled('#profile-save-btn'), true);
  await page.unroute('**/api/users/profile');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test('account deletion: typed confirmation, the article choice, a failure keeps the session, success clears the device', async () => {
  await go('/profile');
  await page.waitForSelector('#profile-delete-account-btn');
  await page.evaluate(() => window.SafharStateStore.setJSON('localReadingListItems', { 1: [{ hash: 'a.pdf_1', name: 'a.pdf', size: 1, ts: 1 }] }));

  // With published articles the choice is required.
  await page.route('**/api/users/me/deletion-summary', (route) => route.fulfill({ status: 200, contentType: 'application/json',
    body: JSON.stringify({ reading_lists: 3, saved_books: 9, in_progress_books: 0, unpublished_articles: 1, published_articles: 3 }) }));
  await page.click('#profile-delete-account-btn');
  await page.waitForSelector('#delete-account-form');
  await page.unroute('**/api/users/me/deletion-summary');
  assert.equal(await page.locator('.delete-account-summary li').count(), 3, 'one line per count above zero');
  await assertSeen(page, '.delete-account-article-box', 'the article choice');
  await assertSeen(page, '#delete-account-submit-btn', 'the delete button');
  for (const [typed, enabled] of [['DELET', false], ['DELETE!', false], [' delete ', true]]) {
    await page.fill('#delete-account-confirm', typed);
    assert.equal(await page.isEnabled('#delete-account-submit-btn'), enabled, JSON.stringify(typed));
  }
  const deletes = () => requests.filter((r) => r.path === '/api/users/me/delete');
  await page.click('#delete-account-submit-btn');
  await toastSaying(await page.evaluate(() => window.t('profile.deleteArticlesRequired')));
  assert.equal(deletes().length, 0, 'nothing sent without a choice');
  await page.click('.delete-account-dialog .modal-close');

  // A refusal keeps account and session.
  await page.click('#profile-delete-account-btn');
  await page.waitForSelector('#delete-account-form');
  assert.equal(await page.locator('.delete-account-article-box').count(), 0, 'the demo reader has no published articles');
  await page.route('**/api/users/me/delete', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"Deletion is paused"}' }));
  await page.fill('#delete-account-confirm', ' delete ');
  await page.click('#delete-account-submit-btn');
  await toastSaying('Deletion is paused');
  await assertSeen(page, '#global-toast-container .toast-message', 'the refusal, above the dialog');
  await page.unroute('**/api/users/me/delete');
  assert.equal(JSON.parse(deletes().at(-1).body).confirm_text, ' delete ');
  assert.equal('articles_action' in JSON.parse(deletes().at(-1).body), false);
  assert.equal(await page.isEnabled('#delete-account-submit-btn'), true);
  assert.ok(await page.evaluate(() => window.AppState.currentUser && window.SafharStateStore.get('token')), 'still signed in');

  // Unreachable: said so, still signed in.
  await page.route('**/api/users/me/delete', (route) => route.abort());
  await page.click('#delete-account-submit-btn');
  await toastSaying('حدث خطأ في الاتصال بالخادم');
  await page.unroute('**/api/users/me/delete');
  assert.ok(await page.evaluate(() => window.AppState.currentUser && window.SafharStateStore.get('refresh_token')));

  await page.click('#delete-account-submit-btn');
  await page.waitForFunction(() => !window.AppState.currentUser);
  await toastSaying(await page.evaluate(() => window.t('profile.deleteSuccess')));
  const left = await page.evaluate(() => ({
    tokens: ['token', 'refresh_token', 'token_expires_at'].map((k) => window.SafharStateStore.get(k)),
    lists: window.AppState.readingLists,
    items: window.SafharStateStore.get('localReadingListItems'),
    marks: document.querySelectorAll('.book-readlater-btn.saved').length,
    screen: window.AppState.currentScreen,
  }));
  assert.deepEqual(left, { tokens: [null, null, null], lists: [], items: null, marks: 0, screen: left.screen });
  await assertSeen(page, '#navbar-login-btn', 'Login after the deletion');
  assert.ok(['home', 'library'].includes(left.screen), left.screen);
  // The account is gone on the server: signing in again makes a new, empty reader.
  await signIn();
  const lists = await serverLists();
  assert.deepEqual(Object.values(lists).map((l) => l.works.length), [0]);
});
