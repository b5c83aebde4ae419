import '../../unit/api/fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateTitleCover, titleCoverSvg, titleHue } from '../../../src/app/catalog/title-cover.js';
import { bookCardHtml, bookRoute, bookRowHtml, coverSources, morePopoverHtml } from '../../../src/app/catalog/book-rows.js';
import { nextCoverSource } from '../../../src/app/catalog/cover-fallback.js';
import { placePopover } from '../../../src/app/catalog/more-popover.js';
import { placePreview } from '../../../src/app/catalog/cover-preview.js';

globalThis.window = globalThis;

const svgOf = (url) => Buffer.from(url.slice('data:image/svg+xml;base64,'.length), 'base64').toString('utf8');

test('the title cover hue follows the 32-bit string hash', () => {
  // Reference values of h = c + (h << 5) - h, folded to 0..359.
  const reference = (s) => { let h = 0; for (const c of s) h = c.charCodeAt(0) + ((h | 0) << 5) - h; return Math.abs(h % 360); };
  for (const title of ['a', 'صحيح البخاري', 'A very long title that overflows thirty two bits', '']) {
    assert.equal(titleHue(title), reference(title), title);
  }
  assert.equal(titleHue('a'), 97);
});

test('the same title gives the same cover; titles and authors are cut and escaped', () => {
  assert.equal(generateTitleCover('كتاب', 'مؤلف'), generateTitleCover('كتاب', 'مؤلف'));
  const long = 'ا'.repeat(40);
  const svg = svgOf(generateTitleCover(long, 'ب'.repeat(25)));
  assert.ok(svg.includes('>' + 'ا'.repeat(30) + '<') && !svg.includes('ا'.repeat(31)));
  assert.ok(svg.includes('>' + 'ب'.repeat(20) + '<') && !svg.includes('ب'.repeat(21)));
  const hostile = titleCoverSvg('<script>x</script>', '"&');
  assert.ok(!hostile.includes('<script>') && hostile.includes('&lt;script&gt;') && hostile.includes('&quot;&amp;'));
  assert.ok(!titleCoverSvg('x', '').includes('y="72%"'), 'no author line without an author');
  assert.match(svgOf(generateTitleCover('', '')), />Untitled</);
  assert.match(svgOf(generateTitleCover('ع', '')), /hsl\(\d+, 35%, 35%\).*hsl\(\d+, 30%, 55%\)/);
});

test('books link by an ASCII slug, else by id', () => {
  assert.equal(bookRoute({ id: 7, slug: 'sahih-al-bukhari_v1.2~' }), '/books/sahih-al-bukhari_v1.2~');
  assert.equal(bookRoute({ id: 7, slug: 'صحيح' }), '/books/7');
  assert.equal(bookRoute({ work_id: 8, slug: 'with space' }), '/books/8');
});

test('cover chain: primary, then the server cover, then the title cover, never looping', () => {
  assert.deepEqual(coverSources({ id: 3, thumbnail_url: 'https://cdn/x.jpg' }), { primary: 'https://cdn/x.jpg', server: 'http://library.test/api/works/3/cover' });
  assert.equal(nextCoverSource('https://cdn/x.jpg', 'https://cdn/x.jpg', 'S'), 'S');
  assert.equal(nextCoverSource('S', 'https://cdn/x.jpg', 'S'), 'title');
  assert.equal(nextCoverSource('S', '', 'S'), 'title');
  assert.equal(nextCoverSource('data:image/svg+xml;base64,AA', '', 'S'), null);
  const row = bookRowHtml({ title: 'بلا غلاف' });
  assert.match(row, /class="book-row-thumb-img"[^>]* src="data:image\/svg\+xml;base64,/, 'no id and no cover: the title cover at once');
});

test('rows leave out the columns of their list and show death only when known', () => {
  const book = { id: 1, title: 'ت', author: 'مؤلف', author_death_hijri: '505', category: 'فقه', editor_names: 'محقق' };
  const full = bookRowHtml(book);
  assert.match(full, /book-row-author[^]*\(505\)[^]*book-row-editors/);
  assert.match(full, /book-row-category/);
  assert.doesNotMatch(bookRowHtml(book, ['author', 'death']), /book-row-author|book-row-death/);
  assert.doesNotMatch(bookRowHtml(book, ['category']), /book-row-category/);
  assert.doesNotMatch(bookRowHtml({ ...book, author_death_hijri: '' }), /book-row-death/);
  assert.match(bookCardHtml({ ...book, author_death_hijri: '' }), /book-card-death">—</);
  assert.doesNotMatch(bookCardHtml(book, ['author', 'death']), /book-card-author-row/);
});

test('multi-volume suffixes, button set and saved state', () => {
  const book = { id: 5, slug: 's', title: 'مجموع', is_multi_volume: true, total_volume_count: 12 };
  const row = bookRowHtml(book);
  assert.match(row, /\(12 أجزاء\)/);
  assert.match(row, /title="مجموع \(12 أجزاء\)"/);
  assert.match(bookCardHtml(book), /مجموع \(12\)/);
  assert.match(row, /book-read-btn[^>]*data-volabel="Read"/);
  assert.doesNotMatch(row, /book-dl-btn/, 'no download in the desktop build');
  assert.match(row, /book-opfs-btn"[^>]*title="Offline storage is not available"[^>]*disabled/);
  globalThis.storageManager = { isReady: true };
  globalThis._opfsCachedIds = new Set(['5']);
  try {
    assert.match(bookRowHtml(book), /book-opfs-btn cached"[^>]*title="Remove from offline storage"/);
    assert.match(bookRowHtml({ ...book, id: 6 }), /book-opfs-btn"[^>]*title="Save for offline reading"[^>]*><i data-lucide="hard-drive">/);
  } finally { delete globalThis.storageManager; delete globalThis._opfsCachedIds; }
  assert.doesNotMatch(row + bookCardHtml(book), /book-more-popover/, 'the popover is built when it opens');
  assert.match(row, /book-more-btn/);
  const items = (withRead) => (morePopoverHtml(book, withRead).match(/book-action-btn book-more-primary/g) || []).length;
  assert.equal(items(true), 4, 'row popover: read, save, read later, add to list');
  assert.equal(items(false), 3, 'card popover: save, read later, add to list');
  assert.match(morePopoverHtml(book, true), /<span class="book-more-label">Read<\/span>/);
});

test('hostile titles, authors and categories stay text', () => {
  const evil = '<img src=x onerror=alert(1)>';
  for (const html of [bookRowHtml({ id: 1, title: evil, author: evil, category: evil, editor_names: evil, slug: '"><script>' }),
    bookCardHtml({ id: 1, title: evil, author: evil, category: evil })]) {
    assert.doesNotMatch(html, /<img src=x|<script>/);
    assert.match(html, /&lt;img src=x onerror=alert\(1\)&gt;/);
  }
});

test('popover and preview placement flip and stay inside the window', () => {
  const viewport = { width: 1000, height: 800 };
  assert.deepEqual(placePopover({ top: 100, bottom: 130, left: 500, width: 30 }, { width: 100, height: 200 }, viewport), { top: 136, left: 465 });
  assert.deepEqual(placePopover({ top: 700, bottom: 730, left: 980, width: 20 }, { width: 100, height: 200 }, viewport), { top: 494, left: 892 });
  assert.deepEqual(placePopover({ top: 20, bottom: 790, left: 0, width: 20 }, { width: 100, height: 200 }, viewport), { top: 8, left: 8 });
  assert.deepEqual(placePreview({ top: 100, left: 100, right: 140, height: 60 }, viewport), { top: 40, left: 152 });
  assert.deepEqual(placePreview({ top: 770, left: 900, right: 940, height: 20 }, viewport), { top: 612, left: 738 });
  assert.deepEqual(placePreview({ top: 0, left: 100, right: 140, height: 20 }, viewport), { top: 8, left: 152 });
});
