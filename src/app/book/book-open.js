// Opening a book from any list or page: "Read" adds it to the reading queue
// (the reader's tabs) in the desktop build, else goes to the reader; a
// multi-volume book asks which volume first. Downloading exists only in the
// website build.
import { toEnglishSlug, tr } from '../../shared/utils.js';
import { buildReaderUrl, READER_DOC } from '../../reader/reader-url.js';
import { absoluteUrl } from '../../shared/platform.js';

const page = () => globalThis.window;

function toast(text, type) {
  if (typeof page().showToast === 'function') page().showToast(text, type);
}

export async function fetchWork(slug) {
  const body = await page().apiFetch('/api/works/' + encodeURIComponent(slug));
  return body && body.work && typeof body.work === 'object' ? body.work : body;
}

/** True when the reading queue took the book (the caller then stays where it is). */
export function offerToQueue(source, title) {
  if (typeof page().queueInReader !== 'function') return false;
  try {
    return Boolean(page().queueInReader(source, title));
  } catch (err) {
    console.warn('queueInReader failed:', err);
    return false;
  }
}

export function goToReaderLater(url) {
  setTimeout(() => { page().location.href = url; }, 10);
}

export async function handleBookRead(bookId, slug, isMultiVolume, title, publisherCount = 1) {
  if (typeof page().isReadableNow === 'function' && !(await page().isReadableNow(bookId))) {
    toast(`${tr('offline.bookNotSavedTitle', 'You are offline')} — ${tr('offline.bookNotSavedDesc', 'This book is not saved on this device.')}`, 'warning');
    return;
  }
  if (bookId && title && typeof page().addToRecentBooks === 'function') {
    try { await page().addToRecentBooks(bookId, title, slug); } catch { /* recent books are a convenience */ }
  }
  if ((isMultiVolume || publisherCount > 1) && slug) {
    try {
      const work = await fetchWork(slug);
      const volumes = work && Array.isArray(work.volumes) ? work.volumes : [];
      page().showVolumePicker(bookId, slug, title, volumes, 'read');
      return;
    } catch { /* the book opens without a volume */ }
  }
  const readerSlug = toEnglishSlug(slug || title, bookId);
  if (offerToQueue({ slug: readerSlug }, title)) return;
  goToReaderLater(buildReaderUrl(readerSlug, { title }));
}

export async function handleBookDownload(bookId, slug, isMultiVolume, publisherCount = 1) {
  const openAddress = (body) => {
    const address = body && (body.url || body.proxy_url);
    if (address) page().open(absoluteUrl(address), '_blank', 'noopener');
    return Boolean(address);
  };
  const pdfPath = `/api/works/${encodeURIComponent(slug)}/pdf`;
  if (isMultiVolume || publisherCount > 1) {
    try {
      const work = await fetchWork(slug);
      const title = [work.title_arabic, work.title_urdu, work.title_latin].find((t) => t) || '';
      page().showVolumePicker(bookId, slug, title, Array.isArray(work.volumes) ? work.volumes : [], 'download');
    } catch {
      try { openAddress(await page().apiFetch(pdfPath)); } catch { /* ignored */ }
    }
    return;
  }
  try {
    if (!openAddress(await page().apiFetch(pdfPath))) toast(tr('reader.noPdfUrl', 'No file is available for this book'), 'error');
  } catch (err) {
    toast(tr('reader.pdfLoadFailed', 'Could not load the PDF: {{message}}', { message: err && err.message ? err.message : String(err) }), 'error');
  }
}

export async function openLocalOpfsBook(storageId, title) {
  if (offerToQueue({ opfs: storageId }, title)) return;
  if (typeof page().whenHistorySettled === 'function') {
    try { await page().whenHistorySettled(); } catch { /* go anyway */ }
  }
  page().location.href = `${page().location.origin}${READER_DOC}?opfs=${encodeURIComponent(storageId)}`;
}
