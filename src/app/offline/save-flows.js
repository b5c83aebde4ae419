// Saving books for offline reading and removing them: the flows behind every
// save button (rows, cards, the book page, the volume picker). They resolve the
// book's file address, stream it into the persistent tier with the progress
// drawn on the button that started the save, record what the shelves need in
// the saved-book index, keep `window._opfsCachedIds` current and report the
// outcome with a toast.
//
// A running save can be cancelled by clicking its button again; the partial
// file is discarded by the store and the book stays unsaved. A second save of
// a book that is already being saved says so and leaves the first one alone.
import { absoluteUrl } from '../../shared/platform.js';
import { refreshIcons, tr } from '../../shared/utils.js';
import { saveMetadata, volumeMetadata } from './save-metadata.js';
import { reflectSavedState } from './save-buttons.js';

const page = () => globalThis.window;

/** Saves running now, by the id they save under (work id or ⟨work⟩_v⟨n⟩ share the work's entry). */
const running = new Map();

function toast(key, fallback, type, variables) {
  if (typeof page().showToast === 'function') page().showToast(tr(key, fallback, variables), type);
}

function manager() {
  const m = page().storageManager;
  return m && m.isReady ? m : null;
}

async function serverPdfAddress(slug, volume) {
  if (typeof page().apiFetch !== 'function') throw new Error('the library server is not reachable from this page');
  const query = volume == null ? '' : `?volume=${encodeURIComponent(String(volume))}`;
  const body = await page().apiFetch(`/api/works/${encodeURIComponent(slug)}/pdf${query}`);
  const address = body && (body.url || body.proxy_url);
  return typeof address === 'string' && address ? absoluteUrl(address) : '';
}

// --- the button's look while a save runs -------------------------------------

function setProgress(button, percent) {
  // A late progress report after the save ended changes nothing.
  if (!button || !button.classList.contains('downloading')) return;
  const value = String(Math.max(0, Math.min(100, Math.round(percent))));
  button.style.setProperty('--progress', value);
  const label = tr('opfs.savingPercent', 'Saving… {{percent}}%', { percent: value });
  button.setAttribute('title', `${label} — ${tr('opfs.cancelSave', 'Click to cancel')}`);
  button.setAttribute('aria-label', button.getAttribute('title'));
  const span = button.querySelector('span');
  if (span) span.textContent = label;
}

function startButton(button, cancel) {
  if (!button) return;
  button.classList.add('downloading');
  button.__cancelSave = cancel;
  // The button stays clickable while it saves: a click cancels.
  button.disabled = false;
  setProgress(button, 0);
}

function restoreButton(button, id) {
  if (!button) return;
  button.disabled = false;
  button.classList.remove('downloading');
  button.style.removeProperty('--progress');
  button.__cancelSave = null;
  reflectSavedState(id, page()._opfsCachedIds && page()._opfsCachedIds.has(String(id)), [button]);
}

/**
 * The storage manager once it is ready. A click that comes while it is still
 * starting waits for it instead of being lost; when it cannot start, the
 * reader is told so.
 */
export async function readyStorageManager() {
  const m = page().storageManager;
  if (m && !m.isReady && typeof m.init === 'function') {
    try { await m.init(); } catch { /* reported below */ }
  }
  if (m && m.isReady) return m;
  toast('book.opfsUnavailableTitle', 'Offline storage is not available', 'error');
  return null;
}

/** Cancels the save a button started; true when one was running. */
export function cancelSaveFromButton(button) {
  if (!button || typeof button.__cancelSave !== 'function') return false;
  button.__cancelSave();
  return true;
}

/** Adds `id` to the saved-id set and draws every button of that book as saved. */
export function markSavedButton(button, id) {
  const key = String(id);
  if (!(page()._opfsCachedIds instanceof Set)) page()._opfsCachedIds = new Set();
  page()._opfsCachedIds.add(key);
  reflectSavedState(key, true, button ? [button] : []);
  if (button) refreshIcons(button);
}

// --- one file --------------------------------------------------------------

/**
 * Saves one file under `id`, streamed to the book store when the platform can
 * (the book never sits whole in page memory), else through a blob. Answers the
 * saved size, 0 on failure or cancellation.
 */
export async function saveOfflineFile(id, address, metadata, onProgress, signal) {
  const m = manager();
  if (!m) return 0;
  if (typeof m.canSaveFromUrl === 'function' && m.canSaveFromUrl()) {
    return m.saveForOfflineViewFromUrl(id, address, metadata, onProgress, { signal });
  }
  const response = await fetch(address, { signal });
  if (!response.ok) throw new Error('PDF fetch failed');
  const total = Number(response.headers.get('content-length')) || 0;
  let blob;
  if (total > 0 && response.body) {
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.byteLength;
      if (onProgress) onProgress(received, total);
    }
    blob = new Blob(chunks, { type: response.headers.get('content-type') || 'application/pdf' });
  } else {
    blob = await response.blob();
  }
  return (await m.saveForOfflineView(id, blob, metadata)) ? blob.size : 0;
}

function claim(id) {
  const key = String(id);
  if (running.has(key)) return null;
  const controller = new AbortController();
  running.set(key, controller);
  return { controller, release: () => { if (running.get(key) === controller) running.delete(key); } };
}

function refuseSecondSave(button, id) {
  restoreButton(button, id);
  toast('opfs.alreadySaving', 'This book is already being saved.', 'info');
}

// --- whole books --------------------------------------------------------------

export async function handleSaveOffline(id, record, button) {
  const book = record || {};
  const claimed = claim(id);
  if (!claimed) { refuseSecondSave(button, id); return; }
  const { controller, release } = claimed;
  try {
    // Cancellable from the first moment, also while the file's address is asked for.
    startButton(button, () => controller.abort());
    let address = typeof book.pdf_url === 'string' ? book.pdf_url : '';
    if (!address && book.slug) address = await serverPdfAddress(book.slug);
    if (controller.signal.aborted) {
      restoreButton(button, id);
      toast('opfs.saveCancelled', 'Saving cancelled.', 'info');
      return;
    }
    if (!address) {
      restoreButton(button, id);
      toast('opfs.saveError', 'Failed to save. Try again.', 'error');
      return;
    }
    const size = await saveOfflineFile(String(id), address, saveMetadata(book), (received, total) => {
      setProgress(button, total > 0 ? (received / total) * 100 : 100);
    }, controller.signal);
    restoreButton(button, id);
    // A cancel that came after the last piece was committed is too late: the book is saved.
    if (size > 0) {
      markSavedButton(button, id);
      toast('opfs.saveSuccess', 'Saved for offline reading', 'success');
    } else if (controller.signal.aborted) {
      toast('opfs.saveCancelled', 'Saving cancelled.', 'info');
    } else {
      toast('opfs.saveError', 'Failed to save. Try again.', 'error');
    }
  } catch (err) {
    console.error('handleSaveOffline: save failed for', id, err && err.message ? err.message : err);
    restoreButton(button, id);
    if (controller.signal.aborted) toast('opfs.saveCancelled', 'Saving cancelled.', 'info');
    else toast('opfs.saveError', 'Failed to save. Try again.', 'error');
  } finally {
    release();
  }
}

// --- chosen volumes -------------------------------------------------------

export async function handleSaveOfflineVolumes(workId, record, volumes, button) {
  if (!Array.isArray(volumes) || volumes.length === 0) return;
  const claimed = claim(workId);
  if (!claimed) { refuseSecondSave(button, workId); return; }
  const { controller, release } = claimed;
  const book = record || {};
  try {
    startButton(button, () => controller.abort());
    const total = volumes.reduce((sum, v) => sum + (Number.parseInt(v && v.file_size_bytes, 10) || 0), 0);
    let done = 0;
    let saved = 0;
    const failed = [];
    for (const volume of volumes) {
      if (controller.signal.aborted) break;
      const number = volume && volume.volume_number;
      try {
        const address = book.slug ? await serverPdfAddress(book.slug, number) : '';
        if (!address) throw new Error('no volume url');
        const base = done;
        const size = await saveOfflineFile(`${workId}_v${number}`, address, volumeMetadata(book, workId, volume, volumes.length),
          (received) => { if (total > 0) setProgress(button, ((base + received) / total) * 100); }, controller.signal);
        done = base + size;
        if (size > 0) saved += 1;
        else failed.push(number);
      } catch (err) {
        console.error('handleSaveOfflineVolumes: volume', number, 'of', workId, 'failed:', err && err.message ? err.message : err);
        failed.push(number);
      }
    }
    restoreButton(button, workId);
    if (saved > 0) markSavedButton(button, workId);
    if (controller.signal.aborted) toast('opfs.saveCancelled', 'Saving cancelled.', 'info');
    else if (failed.length === 0) toast('opfs.saveSuccess', 'Saved for offline reading', 'success');
    else if (saved > 0) toast('opfs.volumesSavedPartial', '{{saved}} of {{total}} volumes saved', 'error', { saved, total: volumes.length });
    else toast('opfs.saveError', 'Failed to save. Try again.', 'error');
  } catch (err) {
    console.error('handleSaveOfflineVolumes: save failed for', workId, err && err.message ? err.message : err);
    restoreButton(button, workId);
    toast('opfs.saveError', 'Failed to save. Try again.', 'error');
  } finally {
    release();
  }
}

// --- removing -------------------------------------------------------------

export async function handleRemoveOffline(id, button, options = {}) {
  const m = manager();
  if (!m) return;
  if (button) button.disabled = true;
  try {
    const removed = options && options.multiVolume ? await m.invalidateBook(id) : await m.removeOfflineBook(id);
    if (removed) {
      if (page()._opfsCachedIds instanceof Set) page()._opfsCachedIds.delete(String(id));
      reflectSavedState(String(id), false, button ? [button] : []);
      if (button) button.disabled = false;
      toast('opfs.removeSuccess', 'Removed from offline storage', 'info');
      if (typeof page().refreshOfflineLibraryView === 'function') page().refreshOfflineLibraryView();
      else if (typeof page().renderLocalBooks === 'function') page().renderLocalBooks();
    } else {
      if (button) button.disabled = false;
      toast('opfs.saveError', 'Failed to save. Try again.', 'error');
    }
  } catch (err) {
    console.error('handleRemoveOffline: remove failed for', id, err && err.message ? err.message : err);
    if (button) button.disabled = false;
    toast('opfs.saveError', 'Failed to save. Try again.', 'error');
  }
}

// --- saving from a given address, for outside callers ------------------------

export async function cacheBookToOpfs(id, book, address, coverAddress) {
  const m = manager();
  if (!m) { toast('opfs.saveError', 'Failed to save. Try again.', 'error'); return false; }
  if (globalThis.navigator && globalThis.navigator.onLine === false) {
    toast('opfs.saveOfflineError', 'You must be online to download for offline reading', 'error');
    return false;
  }
  try {
    const response = await fetch(address);
    if (!response.ok) { toast('opfs.saveError', 'Failed to save. Try again.', 'error'); return false; }
    const record = book || {};
    const metadata = {
      title: record.title || '', author: record.author || '', category: record.category || '', slug: record.slug || '',
      coverUrl: coverAddress || record.thumbnail_url || '', language: record.language || 'arabic',
      deathYear: record.death_year_hijri || '', volumes: record.volumes || 1, isMultiVolume: Boolean(record.is_multi_volume),
    };
    if (await m.saveForOfflineView(String(id), await response.blob(), metadata)) {
      toast('opfs.saveSuccess', 'Saved for offline reading', 'success');
      return true;
    }
    toast('opfs.saveError', 'Failed to save. Try again.', 'error');
    return false;
  } catch (err) {
    const quota = (err && err.name === 'QuotaExceededError') || /quota/i.test(String(err && err.message));
    if (quota) toast('opfs.saveSpaceError', 'Storage full. Free up space in Offline Library.', 'error');
    else toast('opfs.saveError', 'Failed to save. Try again.', 'error');
    return false;
  }
}
