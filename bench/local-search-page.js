// Bundled into the page by local-search.bench.mjs: fills a catalogue with
// synthetic works and times local search inside Chromium.
import { CatalogStore } from '../src/storage/catalog-store.js';
import { normalizeSearchText } from '../src/shared/search-normalize.js';
import { searchLocalCatalogue } from '../src/app/search/local-search.js';

const WORDS = ['كتاب', 'الصلاة', 'شرح', 'صحيح', 'البخاري', 'مسلم', 'رياض', 'الصالحين', 'تفسير', 'القرآن', 'العظيم', 'فتح',
  'الباري', 'مختصر', 'سنن', 'أبي', 'داود', 'الترمذي', 'المغني', 'فقه', 'السنة', 'إحياء', 'علوم', 'الدين', 'تاريخ', 'بغداد',
  'الرسالة', 'الأم', 'المحلى', 'الآثار', 'زاد', 'المعاد', 'مدارج', 'السالكين', 'الفتاوى', 'الكبرى', 'البداية', 'والنهاية',
  'الموطأ', 'مسند', 'أحمد', 'حلية', 'الأولياء', 'سير', 'أعلام', 'النبلاء', 'طبقات', 'الشافعية', 'الحنفية', 'أصول'];

function seeded(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}

function title(random) {
  const n = 2 + Math.floor(random() * 4);
  return Array.from({ length: n }, () => WORDS[Math.floor(random() * WORDS.length)]).join(' ') + ' ' + Math.floor(random() * 1000);
}

let store = null;

window.localSearchBench = {
  async fill(count) {
    indexedDB.deleteDatabase('safhar-catalog');
    store = new CatalogStore();
    await store.open();
    const random = seeded(42);
    const CHUNK = 5000;
    for (let first = 1; first <= count; first += CHUNK) {
      const changes = [];
      for (let id = first; id < first + CHUNK && id <= count; id++) {
        const t = title(random);
        const author = WORDS[Math.floor(random() * WORDS.length)] + ' ' + WORDS[Math.floor(random() * WORDS.length)];
        changes.push({
          work_id: id, title_arabic: t, author_name: author, language: random() < 0.8 ? 'arabic' : 'urdu',
          category_id: 1 + Math.floor(random() * 40), century_id: 1 + Math.floor(random() * 14),
          author_death_hijri: random() < 0.9 ? String(100 + Math.floor(random() * 1300)) : '',
          search_text: normalizeSearchText(t + ' ' + author),
        });
      }
      await store.applyPage({ changes });
    }
    return store.size;
  },

  queries() {
    const random = seeded(7);
    const pick = () => normalizeSearchText(WORDS[Math.floor(random() * WORDS.length)]);
    const list = [];
    for (let i = 0; i < 10; i++) list.push(pick(), pick() + ' ' + pick(), pick() + ' ' + pick() + ' ' + pick());
    return list;
  },

  /** Milliseconds per search of each query, `rounds` times over the list. */
  async time(queries, options, rounds) {
    const times = [];
    for (let r = 0; r < rounds; r++) {
      for (const q of queries) {
        const started = performance.now();
        await searchLocalCatalogue(q, { ...options }, store);
        times.push(performance.now() - started);
      }
    }
    return times;
  },

  /**
   * Milliseconds of the first search after a sync page changed one row: the
   * search structures derived from the index are rebuilt then.
   */
  async afterChange(query, rounds) {
    const times = [];
    for (let r = 0; r < rounds; r++) {
      const [row] = await store.getWorks([1 + r]);
      await store.applyPage({ changes: [{ ...row, search_text: row.search_text + ' ' }] });
      const started = performance.now();
      await searchLocalCatalogue(query, {}, store);
      times.push(performance.now() - started);
    }
    return times;
  },

  /** Baseline: one substring test per entry for the first token, nothing else. */
  async scan(queries, rounds) {
    const times = [];
    for (let r = 0; r < rounds; r++) {
      for (const q of queries) {
        const token = q.split(' ')[0];
        const started = performance.now();
        let hits = 0;
        for (const entry of store.index) if (entry.text.includes(token)) hits += 1;
        times.push(performance.now() - started + (hits < 0 ? 1 : 0));
      }
    }
    return times;
  },
};
