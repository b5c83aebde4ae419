// The document's properties in the settings pane's info section, beyond
// title, author, pages and size: file name, subject, keywords, creator,
// producer, PDF version and dates. Every value comes from the file and is
// put in as text.

const FIELDS = [
  ['filename', 'dpFilename'], ['subject', 'dpSubject'], ['keywords', 'dpKeywords'], ['creator', 'dpCreator'],
  ['producer', 'dpProducer'], ['version', 'dpVersion'], ['created', 'dpCreated'], ['modified', 'dpModified'],
];
const MAX_CHARS = 300;

const text = (v) => (typeof v === 'string' ? v.trim().slice(0, MAX_CHARS) : '');

/** "D:YYYYMMDDHHmmSS…" as a date in the reader's language; '' when it is not one. */
export function formatPdfDate(value, lang, toDate = null) {
  const raw = text(value);
  if (!raw) return '';
  let date = null;
  try { date = toDate ? toDate(raw) : null; } catch { date = null; }
  if (!date) {
    const m = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(raw);
    if (m) date = new Date(Date.UTC(Number(m[1]), Number(m[2] ?? 1) - 1, Number(m[3] ?? 1), Number(m[4] ?? 0), Number(m[5] ?? 0)));
  }
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return '';
  try { return date.toLocaleString(lang === 'en' ? 'en' : lang, { dateStyle: 'medium', timeStyle: 'short' }); } catch { return date.toISOString(); }
}

/** The file name a source names: the last part of its address, or the saved book's id. */
export function sourceFileName(source, book) {
  const address = typeof source === 'string' ? source : book?.url ?? null;
  if (address) {
    try { return decodeURIComponent(new URL(address, 'http://x/').pathname.split('/').filter(Boolean).pop() ?? '').slice(0, MAX_CHARS); } catch { return ''; }
  }
  return book?.opfs ? String(book.opfs).slice(0, MAX_CHARS) : '';
}

export function documentProperties({ info, source, book, lang, toDate }) {
  const meta = info ?? {};
  return {
    filename: sourceFileName(source, book),
    subject: text(meta.Subject),
    keywords: text(meta.Keywords),
    creator: text(meta.Creator),
    producer: text(meta.Producer),
    version: text(meta.PDFFormatVersion),
    created: formatPdfDate(meta.CreationDate, lang, toDate),
    modified: formatPdfDate(meta.ModDate, lang, toDate),
  };
}

/** Fills (or adds, once) the rows of the info list. */
export function drawDocumentProperties(list, values, RL) {
  const doc = list.ownerDocument;
  for (const [field, key] of FIELDS) {
    let value = doc.getElementById(`vl-info-${field}`);
    if (!value) {
      const term = doc.createElement('dt');
      term.id = `vl-info-${field}-label`;
      value = doc.createElement('dd');
      value.id = `vl-info-${field}`;
      list.append(term, value);
    }
    doc.getElementById(`vl-info-${field}-label`).textContent = RL.t(key);
    value.textContent = values[field] || '—';
  }
}
