// The articles screen's list: search, the category filter, the three sort
// pills, cards 20 at a time. Without a connection the screen says so instead
// of showing an empty list.
import { apiFetch } from '../../shared/api/server-requests.js';
import { getCurrentLanguage } from '../../shared/i18n.js';
import { tr } from '../../shared/utils.js';
import { articleCard } from './article-card.js';

const PAGE_SIZE = 20;
const SORT_LABELS = {
  ar: { all: 'كل المقالات', views: 'الأكثر مشاهدة', recent: 'الأحدث' },
  ur: { all: 'تمام مضامین', views: 'سب سے زیادہ دیکھے گئے', recent: 'حالیہ' },
  en: { all: 'All Articles', views: 'Most Viewed', recent: 'Recent' },
};
const ALL_CATEGORIES = { ar: 'كل التصنيفات', ur: 'تمام زمرے', en: 'All categories' };

export const listState = { offset: 0, total: 0, category: 'all', sort: 'all', q: '', loaded: false, generation: 0 };
let categoriesRequest = null;

const $ = (id) => document.getElementById(id);
const langOf = () => (SORT_LABELS[document.documentElement.lang] ? document.documentElement.lang : getCurrentLanguage());

/** A failure that means there is no connection, not a server answer. */
export function isConnectionFailure(error) {
  if (globalThis.navigator?.onLine === false) return true;
  const message = String(error?.message ?? error ?? '');
  return error instanceof TypeError || /failed to fetch|network|load failed|offline/i.test(message);
}

export function renderArticleSortPills() {
  const box = $('articles-sort-pills');
  if (!box) return;
  const labels = SORT_LABELS[langOf()] ?? SORT_LABELS.ar;
  box.replaceChildren(...['all', 'views', 'recent'].map((sort) => {
    const pill = document.createElement('button');
    pill.type = 'button';
    pill.className = `article-sort-pill${sort === listState.sort ? ' active' : ''}`;
    pill.dataset.sort = sort;
    pill.setAttribute('aria-pressed', String(sort === listState.sort));
    pill.textContent = labels[sort];
    return pill;
  }));
}

/** The category filter; concurrent builds share one request. */
export function loadCategoriesBar() {
  if (categoriesRequest) return categoriesRequest;
  categoriesRequest = (async () => {
    const select = $('articles-category-select');
    if (!select) return;
    let categories = [];
    try {
      const body = await apiFetch('/api/categories?limit=200');
      categories = Array.isArray(body?.categories) ? body.categories : [];
    } catch (error) {
      console.warn('Failed to load article categories:', error?.message ?? error);
    }
    const all = new Option(ALL_CATEGORIES[langOf()] ?? ALL_CATEGORIES.ar, 'all');
    const options = categories.filter((c) => c && c.category_id != null)
      .map((c) => new Option(typeof c.name_arabic === 'string' ? c.name_arabic : String(c.category_id), String(c.category_id)));
    select.replaceChildren(all, ...options);
    select.value = listState.category;
    if (select.value !== listState.category) select.value = 'all';
  })().finally(() => { categoriesRequest = null; });
  return categoriesRequest;
}

function statusLine(text, className) {
  const line = document.createElement('p');
  line.className = className;
  line.textContent = text;
  return line;
}

function offlineNotice(retry) {
  const box = document.createElement('div');
  box.className = 'articles-offline';
  box.append(statusLine(tr('articles.needsConnection', 'Articles need a connection. Connect and try again.'), 'articles-offline-text'));
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'btn btn-secondary articles-retry';
  button.textContent = tr('articles.retry', 'Try again');
  button.addEventListener('click', retry);
  box.append(button);
  return box;
}

function articlesPath() {
  let path = `/api/articles?limit=${PAGE_SIZE}&offset=${listState.offset}`;
  if (listState.q) path += `&q=${encodeURIComponent(listState.q)}`;
  if (listState.category !== 'all') path += `&category_id=${encodeURIComponent(listState.category)}`;
  if (listState.sort !== 'all') path += `&sort=${listState.sort}`;
  return path;
}

export async function loadArticles(more = false) {
  const list = $('articles-list');
  const moreButton = $('articles-load-more');
  if (!list) return;
  if (!more) {
    // The category filter is built with the first list, not at start-up.
    if (!listState.loaded) loadCategoriesBar();
    listState.offset = 0;
    listState.loaded = true;
    list.setAttribute('data-loaded', ''); // showing the screen again does not reload it
    list.replaceChildren(statusLine(tr('books.loadingMore', 'Loading more…'), 'articles-loading'));
  }
  const generation = more ? listState.generation : ++listState.generation;
  let body;
  try {
    body = await apiFetch(articlesPath());
  } catch (error) {
    if (generation !== listState.generation || more) return;
    if (moreButton) moreButton.hidden = true;
    if (isConnectionFailure(error)) list.replaceChildren(offlineNotice(() => loadArticles(false)));
    else list.replaceChildren(statusLine(String(error?.message ?? error), 'articles-error'));
    return;
  }
  if (generation !== listState.generation) return;
  const articles = (Array.isArray(body?.articles) ? body.articles : []).filter((a) => a && typeof a === 'object');
  listState.total = Number(body?.total) || 0;
  if (!more && !articles.length) {
    list.replaceChildren(statusLine(tr('articles.noPublished', 'No articles published yet.'), 'articles-empty'));
    if (moreButton) moreButton.hidden = true;
    return;
  }
  const cards = articles.map((article) => articleCard(article));
  if (more) list.append(...cards);
  else list.replaceChildren(...cards);
  listState.offset += articles.length;
  if (moreButton) moreButton.hidden = !(articles.length && listState.offset < listState.total);
}

export const loadMoreArticles = () => loadArticles(true);

export function handleArticlesSearch() {
  listState.q = ($('articles-search-input')?.value ?? '').trim();
  return loadArticles(false);
}

/** The list's own controls, wired once. */
export function installArticlesListControls() {
  $('articles-sort-pills')?.addEventListener('click', (event) => {
    const pill = event.target.closest?.('.article-sort-pill');
    if (!pill || pill.dataset.sort === listState.sort) return;
    listState.sort = pill.dataset.sort;
    renderArticleSortPills();
    loadArticles(false);
  });
  $('articles-category-select')?.addEventListener('change', (event) => {
    listState.category = event.target.value || 'all';
    loadArticles(false);
  });
  $('articles-search-input')?.addEventListener('keydown', (event) => { if (event.key === 'Enter') handleArticlesSearch(); });
  $('articles-load-more')?.addEventListener('click', () => loadMoreArticles());
}
