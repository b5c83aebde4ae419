// A scripted library server for the library's browser tests: the works,
// centuries, categories and authors endpoints answered inside the browser, so
// each test controls timing, totals and failures.
export const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';

export function makeWorks(count, extra = () => ({})) {
  return Array.from({ length: count }, (_, i) => ({
    work_id: i + 1, slug: `book-${i + 1}`, title_arabic: `كتاب رقم ${i + 1}`, author_name: 'مؤلف',
    category_name: 'فقه', author_death_hijri: String(200 + i), verification: 'verified', language: 'arabic', ...extra(i),
  }));
}

/**
 * @param {import('playwright-core').Page} page
 * @param {string} origin the library server origin the page was built for
 * @param {{works?: object[], total?: number, capped?: boolean, delayWorks?: (url: URL) => number,
 *   failWorks?: (url: URL) => boolean, centuriesDelay?: number}} options
 */
export async function routeLibrary(page, origin, options = {}) {
  const fallbackWorks = makeWorks(130);
  const calls = [];
  const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' };
  const json = (route, body) => route.fulfill({ status: 200, contentType: 'application/json', headers: cors, body: JSON.stringify(body) });
  await page.route(origin + '/**', async (route) => {
    const url = new URL(route.request().url());
    if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
    if (url.pathname === '/api/works') {
      calls.push(url);
      const delay = options.delayWorks ? options.delayWorks(url) : 0;
      if (delay) await new Promise((r) => setTimeout(r, delay));
      if (options.failWorks && options.failWorks(url)) return route.abort('connectionrefused');
      const limit = Number(url.searchParams.get('limit')) || 50;
      const offset = Number(url.searchParams.get('offset')) || 0;
      const q = url.searchParams.get('q') || '';
      // Read per request: a test may change the catalogue between requests.
      const works = options.works || fallbackWorks;
      const list = q ? works.filter((w) => w.title_arabic.includes(q)) : works;
      return json(route, {
        works: list.slice(offset, offset + limit),
        total: options.total !== undefined && !q ? options.total : list.length,
        capped: Boolean(options.capped && !q),
      });
    }
    if (url.pathname === '/api/centuries') {
      if (options.centuriesDelay) await new Promise((r) => setTimeout(r, options.centuriesDelay));
      return json(route, { centuries: [{ century_id: 3 }, { century_id: 7 }] });
    }
    if (url.pathname === '/api/categories') return json(route, { categories: [{ category_id: 1, name_arabic: 'فقه' }], total: 1 });
    if (url.pathname === '/api/authors') return json(route, { authors: [{ author_id: 1, name_arabic: 'مؤلف' }], total: 1 });
    return route.fulfill({ status: 404, headers: cors, body: '{}' });
  });
  return calls;
}

export async function bootedPage(h, route, prepare) {
  const page = await h.context.newPage();
  if (prepare) await prepare(page);
  const done = new Promise((resolve) => page.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
  await page.goto(h.appUrl + route);
  await done;
  return page;
}

export const rowCount = (page, id = 'all-books-list-container') =>
  page.evaluate((container) => document.querySelectorAll(`#${container} .book-row, #${container} .book-card`).length, id);
