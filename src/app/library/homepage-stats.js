// The library's live figures: the home screen's three totals when it has
// them, and the book total behind the search box's placeholder.
import { cachedJson, catalogFetch } from '../../shared/api-adapter.js';
import { applySearchPlaceholders } from './filter-menus.js';

const FIGURES = [
  ['home-stat-books', '/api/works?limit=1'],
  ['home-stat-authors', '/api/authors?limit=1'],
  ['home-stat-categories', '/api/categories?limit=1'],
];

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }
const fetchJson = (path) => catalogFetch(path);

function setBookTotal(body) {
  state().booksCatalogTotal = Number(body && body.total) || 0;
  applySearchPlaceholders();
}

function localeFormat(n) {
  const lang = (doc().documentElement && doc().documentElement.lang) || 'ar';
  try { return Number(n).toLocaleString(lang); } catch { return String(n); }
}

async function runStats() {
  const figures = FIGURES.map(([id]) => doc().getElementById(id));
  if (figures.every((el) => !el)) {
    try {
      setBookTotal(await cachedJson(FIGURES[0][1], fetchJson, { onFresh: setBookTotal }));
    } catch (error) {
      console.error('Error loading library book total:', error && error.message ? error.message : error);
    }
    return;
  }
  try {
    const bodies = await Promise.all(FIGURES.map(([, path]) => cachedJson(path, fetchJson)));
    bodies.forEach((body, i) => { if (figures[i]) figures[i].textContent = localeFormat(Number(body && body.total) || 0); });
    setBookTotal(bodies[0]);
  } catch (error) {
    console.error('Error loading library stats:', error && error.message ? error.message : error);
  } finally {
    for (const el of figures) if (el) el.classList.remove('is-loading');
  }
}

let running = null;

/** Concurrent calls share one run. */
export function loadHomepageStats() {
  if (!running) running = runStats().finally(() => { running = null; });
  return running;
}
