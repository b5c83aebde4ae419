// Opening and closing the full-screen writer: the editor bundle on first use,
// the article being edited, the status pill, and the guard that keeps typed
// text from being lost by leaving, navigating away or closing the window.
import { apiFetch } from '../../../shared/api/server-requests.js';
import { callPage } from '../../../shared/page-globals.js';
import { refreshIcons, showToast, tr } from '../../../shared/utils.js';
import { showScreen } from '../../navigation.js';
import { detectLanguage } from '../article-language.js';
import { loadEditorBundle } from '../editor-bundle.js';
import { limitPastedHtml } from './paste-limits.js';
import { applyLanguageToEmptyEditor, bindToolbar, closeLinkPopover, dirOf, fontClassOf, refreshToolbarState, styleTitle } from './writer-toolbar.js';
import { $, el, hasUnsavedChanges, isWriterOpen, signedInUser, writerState } from './writer-state.js';

const LIST_PARTS = ['articles-header', 'articles-filters', 'articles-list', 'articles-load-more', 'article-reader'];
const LANGS = ['ar', 'ur', 'en'];
let sessionToken = 0;

function activeScreen() {
  return document.querySelector('.screen.active')?.id?.replace(/^screen-/, '') || 'articles';
}

export function refreshStatusPill() {
  const pill = $('editor-autosave-status');
  if (!pill) return;
  const text = pill.querySelector('.status-text') || pill;
  if (globalThis.navigator?.onLine === false) {
    pill.className = 'editor-autosave-status-pill offline';
    text.textContent = tr('articles.offline', 'Offline (Local Sync)');
  } else if (writerState.dirty || writerState.editingId === null) {
    pill.className = 'editor-autosave-status-pill unsaved';
    text.textContent = tr('articles.unsaved', 'Unsaved');
  } else {
    pill.className = 'editor-autosave-status-pill';
    text.textContent = tr('articles.saved', 'Saved');
  }
}

export function markDirty() {
  writerState.changeCount += 1;
  if (writerState.dirty) return;
  writerState.dirty = true;
  refreshStatusPill();
}

/** The stored body as an editor document: current format as is, older converted, plain text as one paragraph. */
export function documentFromBody(body, convert) {
  let parsed;
  try { parsed = typeof body === 'string' ? JSON.parse(body) : body; } catch { parsed = undefined; }
  if (parsed && typeof parsed === 'object' && parsed.type === 'doc') return parsed;
  if (parsed && typeof parsed === 'object') return convert(parsed);
  const text = typeof body === 'string' ? body : '';
  return { type: 'doc', content: [{ type: 'paragraph', attrs: { lang: 'ar' }, content: text ? [{ type: 'text', text }] : [] }] };
}

function hideListParts() {
  for (const id of LIST_PARTS) { const part = $(id); if (part) part.hidden = true; }
  const actions = document.querySelector('.articles-writer-actions');
  if (actions) actions.hidden = true;
}

function showListParts() {
  for (const id of ['articles-header', 'articles-filters', 'articles-list']) { const part = $(id); if (part) part.hidden = false; }
  const actions = document.querySelector('.articles-writer-actions');
  if (actions) actions.hidden = false;
}

function showLoading(host) {
  host.replaceChildren(el('div', 'writer-loading'));
  host.firstChild.append(el('span', 'spinner'), el('span', 'writer-loading-text', tr('spinner.loading', 'Loading...')));
}

function showLoadError(host) {
  host.replaceChildren(el('p', 'writer-load-error', tr('articles.editorLoadError', 'Editor failed to load. Please refresh the page.')));
}

async function findMyArticle(id) {
  const answer = await apiFetch('/api/articles/mine?limit=100', { method: 'GET' });
  const list = Array.isArray(answer?.articles) ? answer.articles : [];
  writerState.myArticles = list;
  return list.find((a) => Number(a.article_id) === Number(id)) || null;
}

function onTitleInput() {
  markDirty();
  const editor = writerState.editor;
  if (!editor || !editor.isEmpty) return;
  const lang = detectLanguage($('write-article-title').value);
  if (lang && lang !== writerState.language) {
    styleTitle(lang);
    applyLanguageToEmptyEditor(lang);
  }
}

let titleBound = false;
function bindTitle() {
  if (titleBound) return;
  titleBound = true;
  const title = $('write-article-title');
  title?.addEventListener('focus', () => { writerState.focusTarget = 'title'; refreshToolbarState(); });
  title?.addEventListener('input', onTitleInput);
}

/** Opens the writer, on the article `id` of the reader's own articles or on a new one. */
export async function showArticleWriter(id) {
  if (!signedInUser()) {
    showToast(tr('auth.loginRequired', 'Please log in first'), 'error');
    return;
  }
  if (isWriterOpen()) {
    if (!(await hideArticleWriter(undefined, { stay: true }))) return;
  }
  const token = ++sessionToken;
  writerState.origin = activeScreen();
  writerState.dirty = false;
  writerState.editingId = null;
  writerState.focusTarget = 'editor';
  for (const screen of document.querySelectorAll('.screen')) {
    screen.classList.toggle('active', screen.id === 'screen-articles');
    screen.style.display = screen.id === 'screen-articles' ? '' : 'none';
  }
  hideListParts();
  document.body.classList.add('writer-immersive-mode');
  const title = $('write-article-title');
  const host = $('tiptap-container');
  title.value = '';
  const fromMine = writerState.origin === 'my-drafts' || writerState.origin === 'my-articles';
  const back = document.querySelector('#article-writer-back .article-writer-back-label');
  if (back) back.textContent = fromMine ? tr('articles.myArticles', 'My Articles') : tr('articles.backToList', 'Back to Articles');
  $('article-writer').style.display = '';
  showLoading(host);
  refreshStatusPill();
  refreshIcons($('article-writer'));

  let bundle;
  try {
    bundle = await loadEditorBundle();
  } catch (err) {
    console.error('Editor bundle load failed:', err);
    if (token !== sessionToken) return;
    showLoadError(host);
    showToast(tr('articles.editorLoadError', 'Editor failed to load. Please refresh the page.'), 'error');
    return;
  }
  if (token !== sessionToken) return;

  let content = null;
  let lang = null;
  if (id !== undefined && id !== null && id !== '') {
    try {
      const article = await findMyArticle(id);
      if (article) {
        title.value = typeof article.title === 'string' ? article.title : '';
        content = documentFromBody(article.body, bundle.convertEditorJsToTiptap);
        writerState.editingId = Number(article.article_id);
        const firstLang = content.content?.[0]?.attrs?.lang;
        if (LANGS.includes(firstLang)) lang = firstLang;
      }
    } catch (err) {
      showToast(`Error loading article: ${err.message}`, 'error');
    }
    if (token !== sessionToken) return;
  }
  const emptyDocument = !content || !(content.content || []).some((n) => n.content?.length || n.type === 'horizontalRule');
  if (emptyDocument) {
    const uiLang = document.documentElement.lang;
    lang = detectLanguage(title.value) || (LANGS.includes(uiLang) ? uiLang : 'ar');
  }
  lang = lang || writerState.language || 'ar';
  writerState.language = lang;
  styleTitle(lang);

  host.replaceChildren();
  try {
    writerState.editor = new bundle.Editor({
      element: host,
      extensions: bundle.getEditorExtensions(),
      content: content || undefined,
      editorProps: {
        attributes: { class: `ProseMirror ${fontClassOf(lang)}`, dir: dirOf(lang), lang, 'data-placeholder': tr('articles.startWriting', 'Start writing…') },
        transformPastedHTML: (html) => limitPastedHtml(html),
      },
      onFocus: () => { writerState.focusTarget = 'editor'; },
      onUpdate: () => { refreshToolbarState(); markDirty(); },
      onSelectionUpdate: () => refreshToolbarState(),
    });
    if (emptyDocument) applyLanguageToEmptyEditor(lang);
  } catch (err) {
    console.error('Tiptap init error:', err);
    writerState.editor = null;
    showLoadError(host);
    return;
  }
  bindToolbar();
  bindTitle();
  refreshStatusPill();
}

/** Asks before unsaved changes are thrown away; true when the writer may close. */
function mayDiscard(options) {
  if (options?.force || !hasUnsavedChanges()) return true;
  return globalThis.confirm(tr('articles.leaveUnsaved', 'You have unsaved changes. Leave the editor without saving them?'));
}

/**
 * Closes the writer (asking first when it holds unsaved changes) and shows
 * `target` (by default where it was opened from). Resolves false when the
 * reader chose to stay.
 */
export async function hideArticleWriter(target, options = {}) {
  if (!isWriterOpen()) return true;
  if (!mayDiscard(options)) return false;
  sessionToken += 1;
  $('editor-autosave-status')?.classList.remove('just-saved');
  closeLinkPopover();
  try { writerState.editor?.destroy(); } catch (err) { console.warn('editor destroy failed:', err); }
  writerState.editor = null;
  writerState.editingId = null;
  writerState.dirty = false;
  for (const screen of document.querySelectorAll('.screen')) screen.style.display = '';
  document.body.classList.remove('writer-immersive-mode');
  $('article-writer').style.display = 'none';
  if (options.stay) return true;
  const fromMine = writerState.origin === 'my-drafts' || writerState.origin === 'my-articles';
  const destination = target || (fromMine ? 'my-articles' : writerState.origin);
  if (destination === 'my-articles' || destination === 'my-drafts') {
    showScreen('my-articles', true);
    callPage('loadMyDraftsScreen', options.filter ? { filter: options.filter } : undefined);
  } else {
    showListParts();
    if (destination !== 'articles') showScreen(destination, true);
    else showScreen('articles', true);
    callPage('loadArticles');
    if (signedInUser()) callPage('loadMyArticles');
  }
  return true;
}

let guardInstalled = false;
/** Closing the window or leaving the page with unsaved changes asks first. */
export function installUnsavedGuard(win = globalThis) {
  if (guardInstalled) return;
  guardInstalled = true;
  win.addEventListener('beforeunload', (event) => {
    // A hidden page is one whose window is already closing: the reader has answered.
    if (!hasUnsavedChanges() || win.document.visibilityState === 'hidden') return;
    event.preventDefault();
    event.returnValue = '';
  });
  // The desktop window asks this before it closes, and shows the question in its own dialog.
  win.__safharCloseQuestion = () => (hasUnsavedChanges() ? JSON.stringify({
    title: tr('articles.unsaved', 'Unsaved'),
    question: tr('articles.leaveUnsaved', 'You have unsaved changes. Leave the editor without saving them?'),
    leave: tr('articles.leave', 'Leave'),
    stay: tr('articles.stay', 'Stay'),
  }) : '');
  win.addEventListener('online', refreshStatusPill);
  win.addEventListener('offline', refreshStatusPill);
}
