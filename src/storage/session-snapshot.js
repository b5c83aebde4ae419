// The session snapshot: browse filters, search text and list scroll positions
// kept between runs in one state-store record, optionally mirrored to the
// library server for a signed-in reader.
import { absoluteUrl } from '../shared/platform.js';
import { stateStore } from './state-store.js';

export const SESSION_KEY = 'safhar_session_v1';
export const SNAPSHOT_VERSION = 1;
export const LOCAL_WRITE_DELAY_MS = 400;
export const SERVER_PUSH_DELAY_MS = 8000;
export const MAX_SNAPSHOT_AGE_MS = 336 * 60 * 60 * 1000;
const SESSION_PATH = '/api/session';

export function defaultSnapshot() {
  return {
    v: SNAPSHOT_VERSION,
    updatedAt: 0,
    tabs: [],
    activeTabId: null,
    filters: null,
    searchQuery: '',
    screen: null,
    libraryTab: null,
    scroll: {},
    readerView: {},
  };
}

function plainFetch(path, init) {
  return globalThis.fetch(absoluteUrl(path), init);
}

/**
 * @param {object} deps
 * @param {import('./state-store.js').StateStore} deps.store
 * @param {(path: string, init: object) => Promise<Response>} [deps.fetch]  the authorised fetch
 * @param {() => (string|null)} [deps.userToken]  the signed-in user's token
 * @param {() => number} [deps.now]
 */
export function createSessionSnapshot(deps) {
  const store = deps.store;
  const now = deps.now || (() => Date.now());
  let transport = deps.fetch || plainFetch;
  let userToken = deps.userToken || (() => null);

  let record = null;
  let writeTimer = null;
  let pushTimer = null;
  let syncEnabled = false;

  function load() {
    if (record) return record;
    record = defaultSnapshot();
    try {
      const stored = store.getJSON(SESSION_KEY, null);
      if (stored && typeof stored === 'object' && stored.v === SNAPSHOT_VERSION) {
        const updatedAt = Number(stored.updatedAt) || 0;
        if (updatedAt === 0 || now() - updatedAt <= MAX_SNAPSHOT_AGE_MS) {
          record = Object.assign(defaultSnapshot(), stored);
        }
      }
    } catch { /* unreadable: keep the defaults */ }
    return record;
  }

  function bearer() {
    let token = null;
    try { token = userToken() || store.get('api_admin_token') || store.get('token'); } catch { token = null; }
    return token || null;
  }

  function headers() {
    const h = { 'Content-Type': 'application/json' };
    const token = bearer();
    if (token) h.Authorization = 'Bearer ' + token;
    return h;
  }

  function push(keepalive) {
    const snap = load();
    const body = JSON.stringify({
      payload: {
        tabs: snap.tabs,
        activeTabId: snap.activeTabId,
        filters: snap.filters,
        searchQuery: snap.searchQuery,
        readerView: snap.readerView,
      },
      updated_at: snap.updatedAt,
    });
    const init = { method: 'PUT', headers: headers(), body };
    if (keepalive) init.keepalive = true;
    return Promise.resolve()
      .then(() => transport(SESSION_PATH, init))
      .then(() => true, () => false);
  }

  function schedulePush() {
    if (!syncEnabled) return;
    if (pushTimer) clearTimeout(pushTimer);
    pushTimer = setTimeout(() => { pushTimer = null; push(false); }, SERVER_PUSH_DELAY_MS);
  }

  function storeRecord() {
    store.setJSON(SESSION_KEY, record);
    return store.persistNow(SESSION_KEY);
  }

  function write() {
    const snap = load();
    snap.updatedAt = now();
    let persisted = false;
    try { persisted = storeRecord(); } catch { persisted = false; }
    if (!persisted) {
      // A full backend: scroll memory is the bulky, expendable part.
      snap.scroll = {};
      try { storeRecord(); } catch { /* the record stays in memory for this page */ }
    }
    schedulePush();
  }

  function updateSessionSnapshot(patch, immediate) {
    const snap = load();
    if (patch && typeof patch === 'object') Object.assign(snap, patch);
    if (writeTimer) { clearTimeout(writeTimer); writeTimer = null; }
    if (immediate) write();
    else writeTimer = setTimeout(() => { writeTimer = null; write(); }, LOCAL_WRITE_DELAY_MS);
    return snap;
  }

  async function flushSessionSnapshot() {
    if (writeTimer) { clearTimeout(writeTimer); writeTimer = null; write(); }
    await store.flush();
    if (pushTimer) { clearTimeout(pushTimer); pushTimer = null; }
    if (!syncEnabled) return false;
    return push(true);
  }

  function rememberBrowseState(filters, query) {
    return updateSessionSnapshot({
      filters: filters && typeof filters === 'object' ? { ...filters } : null,
      searchQuery: query ? String(query) : '',
    });
  }

  function rememberScroll(listKey, top, count) {
    const snap = load();
    const entry = {
      top: Math.max(0, Math.round(Number(top) || 0)),
      count: Number(count) || 0,
      at: now(),
    };
    updateSessionSnapshot({ scroll: { ...snap.scroll, [listKey]: entry } });
  }

  function recallScroll(listKey) {
    const entry = load().scroll[listKey];
    return entry && typeof entry === 'object' ? entry : null;
  }

  function forgetScroll(listKey) {
    const snap = load();
    if (!snap.scroll || !Object.prototype.hasOwnProperty.call(snap.scroll, listKey)) return;
    const scroll = { ...snap.scroll };
    delete scroll[listKey];
    updateSessionSnapshot({ scroll });
  }

  function setSessionSync(enabled) {
    syncEnabled = !!enabled;
    if (!syncEnabled && pushTimer) { clearTimeout(pushTimer); pushTimer = null; }
  }

  async function pullSessionSnapshot() {
    try {
      const res = await transport(SESSION_PATH, { method: 'GET', headers: headers() });
      if (!res || !res.ok) return null;
      const body = await res.json();
      if (!body || typeof body !== 'object' || !body.payload || typeof body.payload !== 'object') return null;
      const serverUpdatedAt = Number(body.updated_at) || 0;
      const snap = load();
      // On a tie the local record wins.
      if (!(serverUpdatedAt > (Number(snap.updatedAt) || 0))) return null;
      const p = body.payload;
      snap.tabs = p.tabs || [];
      snap.activeTabId = p.activeTabId ?? null;
      if (p.filters) snap.filters = p.filters;
      snap.searchQuery = p.searchQuery || '';
      if (p.readerView) snap.readerView = p.readerView;
      snap.updatedAt = serverUpdatedAt;
      if (writeTimer) { clearTimeout(writeTimer); writeTimer = null; }
      storeRecord();
      return snap;
    } catch {
      return null;
    }
  }

  function resetSessionSnapshot() {
    if (writeTimer) { clearTimeout(writeTimer); writeTimer = null; }
    if (pushTimer) { clearTimeout(pushTimer); pushTimer = null; }
    record = defaultSnapshot();
    store.remove(SESSION_KEY);
    return record;
  }

  return {
    loadSessionSnapshot: load,
    updateSessionSnapshot,
    flushSessionSnapshot,
    rememberBrowseState,
    rememberScroll,
    recallScroll,
    forgetScroll,
    setSessionSync,
    pullSessionSnapshot,
    resetSessionSnapshot,
    isSessionSyncEnabled: () => syncEnabled,
    /** Wires the authorised fetch and the user-token source once they exist. */
    configureSessionTransport(options = {}) {
      if (typeof options.fetch === 'function') transport = options.fetch;
      if (typeof options.userToken === 'function') userToken = options.userToken;
    },
  };
}

export const sessionSnapshot = createSessionSnapshot({
  store: stateStore,
  userToken: () => {
    const state = globalThis.window && globalThis.window.AppState;
    return state && state.token ? state.token : null;
  },
});
