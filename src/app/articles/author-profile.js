// An author's profile: name, bio and their published articles, 20 at a time.
import { apiFetch } from '../../shared/api/server-requests.js';
import { tr } from '../../shared/utils.js';
import { showScreen } from '../navigation.js';
import { articleCard } from './article-card.js';
import { isConnectionFailure } from './articles-list.js';

const PAGE_SIZE = 20;
const authorState = { userId: null, offset: 0, total: 0, drawnFor: null, generation: 0 };
const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export function openAuthorProfile(userId) {
  if (!/^\d+$/.test(String(userId ?? ''))) return;
  authorState.userId = String(userId);
  showScreen('author-profile');
}

/** The screen's parts, made once. */
function parts() {
  const root = $('author-profile-content');
  if (!root) return null;
  if (!$('author-profile-name')) {
    const name = el('h2', 'author-profile-name');
    name.id = 'author-profile-name';
    const bio = el('p', 'author-profile-bio');
    bio.id = 'author-profile-bio';
    const list = el('div', 'author-articles-list');
    list.id = 'author-articles-list';
    const more = el('button', 'btn btn-secondary author-articles-load-more', tr('articles.loadMore', 'Load more'));
    more.type = 'button';
    more.id = 'author-articles-load-more';
    more.hidden = true;
    more.addEventListener('click', () => loadMoreAuthorArticles());
    root.replaceChildren(name, bio, list, more);
  }
  return { name: $('author-profile-name'), bio: $('author-profile-bio'), list: $('author-articles-list'), more: $('author-articles-load-more') };
}

export async function populateAuthorProfileScreen() {
  const view = parts();
  const id = authorState.userId;
  if (!view || !id || authorState.drawnFor === id) return;
  authorState.drawnFor = id;
  view.name.textContent = tr('articles.loading', 'Loading...');
  view.bio.textContent = '';
  view.list.replaceChildren(el('p', 'articles-loading', tr('articles.loadingArticles', 'Loading articles...')));
  try {
    const profile = await apiFetch(`/api/users/${id}/profile`);
    if (authorState.userId !== id) return;
    const name = profile?.display_name;
    view.name.textContent = typeof name === 'string' && name.trim() ? name : tr('articles.anonymousAuthor', 'Anonymous Author');
    view.bio.textContent = typeof profile?.bio === 'string' && profile.bio.trim() ? profile.bio : tr('articles.noBio', 'No bio provided.');
  } catch {
    if (authorState.userId !== id) return;
    view.name.textContent = tr('articles.authorProfile', 'Author Profile');
    view.bio.textContent = '';
  }
  await loadAuthorArticles(false);
}

export async function loadAuthorArticles(more = false) {
  const view = parts();
  const id = authorState.userId;
  if (!view || !id) return;
  if (!more) authorState.offset = 0;
  const generation = more ? authorState.generation : ++authorState.generation;
  let body;
  try {
    body = await apiFetch(`/api/articles?author_id=${id}&limit=${PAGE_SIZE}&offset=${authorState.offset}`);
  } catch (error) {
    if (generation !== authorState.generation || more) return;
    authorState.drawnFor = null; // drawn again on the next visit
    view.more.hidden = true;
    const text = isConnectionFailure(error) ? tr('articles.needsConnection', 'Articles need a connection. Connect and try again.') : String(error?.message ?? error);
    view.list.replaceChildren(el('p', 'articles-error', text));
    return;
  }
  if (generation !== authorState.generation || authorState.userId !== id) return;
  const articles = (Array.isArray(body?.articles) ? body.articles : []).filter((a) => a && typeof a === 'object');
  authorState.total = Number(body?.total) || 0;
  if (!more && !articles.length) {
    view.list.replaceChildren(el('p', 'articles-empty', tr('articles.noAuthorArticles', 'No articles published by this author yet.')));
    view.more.hidden = true;
    return;
  }
  const cards = articles.map((article) => articleCard(article, { withCounts: false, authorLink: false }));
  if (more) view.list.append(...cards);
  else view.list.replaceChildren(...cards);
  authorState.offset += articles.length;
  view.more.hidden = !(articles.length && authorState.offset < authorState.total);
}

export const loadMoreAuthorArticles = () => loadAuthorArticles(true);
