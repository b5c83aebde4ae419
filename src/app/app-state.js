// The page's one shared state object. Each field has one owning module; the
// initial shape lives here so every module can rely on the fields existing.
const LIST_PREFIXES = ['books', 'authors', 'search', 'authorBooks', 'categoryBooks'];

export function defaultFilters() {
  return { query: '', category: '0', author: '0', language: 'all', century: '0', sortBy: 'death-desc', sortExplicit: false };
}

/** @param {{get: (key: string, fallback?: any) => any}} store */
export function createAppState(store) {
  const token = store.get('token', null) || null;
  const state = {
    currentScreen: 'home',
    token,
    isLoggedIn: !!token,
    adminToken: store.get('api_admin_token', null) || null,
    books: [],
    searchResults: [],
    filters: defaultFilters(),
    booksCapped: false,
    authorBooksCache: [],
    categoryBooksCache: [],
  };
  for (const prefix of LIST_PREFIXES) {
    state[prefix + 'Offset'] = 0;
    state[prefix + 'Total'] = null;
    state[prefix + 'Exhausted'] = false;
    state[prefix + 'Loading'] = false;
  }
  return state;
}
