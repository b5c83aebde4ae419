// The offline library's storage figures: how many books are saved, the bytes
// their files take in the book directory, and the browser's own estimate of
// what the page stores against its quota. Refreshed at start-up, every 60 s
// and after a save or removal.
import { tr } from '../../shared/utils.js';

const UNITS = Object.freeze([
  ['storage.unitGB', 'GB', 1024 ** 3],
  ['storage.unitMB', 'MB', 1024 ** 2],
  ['storage.unitKB', 'KB', 1024],
]);

function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }

/** "36.2 MB": Western digits, like every count the page shows, and the unit in the interface language. */
export function byteText(bytes) {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n < 0) return tr('storage.unknown', 'Unknown');
  for (const [key, fallback, size] of UNITS) {
    if (n >= size) {
      const value = (n / size).toLocaleString('en-US', { maximumFractionDigits: 1, minimumFractionDigits: n / size < 10 ? 1 : 0 });
      return `${value} ${tr(key, fallback)}`;
    }
  }
  return `${Math.round(n).toLocaleString('en-US')} ${tr('storage.unitB', 'B')}`;
}

function setText(id, text) {
  const el = byId(id);
  if (el) el.textContent = text;
}

function readyManager() {
  const manager = globalThis.window.storageManager;
  return manager && manager.isReady ? manager : null;
}

let running = null;
let again = false;

/**
 * Reads and shows the figures. A call during a reading is answered by that
 * reading, which then reads once more: what changed in between is shown.
 */
export function updateOPFSStats() {
  if (running) { again = true; return running; }
  running = (async () => {
    let figures;
    do {
      again = false;
      figures = await readFigures();
    } while (again);
    return figures;
  })().finally(() => { running = null; });
  return running;
}

async function readFigures() {
  const manager = readyManager();
  if (!manager) return null;
  const [space, disk] = await Promise.all([
    manager.getAvailableSpace(),
    typeof manager.getBooksOnDisk === 'function' ? manager.getBooksOnDisk() : null,
  ]);
  // Counted after the disk was read, so a reconciliation in between shows in both.
  const stats = manager.index && typeof manager.index.getStats === 'function' ? manager.index.getStats() : { byTier: { persistent: 0 } };
  const count = stats.byTier ? stats.byTier.persistent : stats.count;
  const figures = { count, space, disk };
  setText('opfs-book-count', (Number(count) || 0).toLocaleString('en-US'));
  const fill = byId('opfs-fill');
  const percent = Math.min(100, Math.max(0, Number(space && space.percent) || 0));
  if (fill) {
    fill.style.width = percent.toFixed(1) + '%';
    const bar = fill.parentElement;
    if (bar) bar.setAttribute('aria-valuenow', percent.toFixed(1));
  }
  setText('opfs-disk-bytes', disk ? byteText(disk.bytes) : tr('storage.unknown', 'Unknown'));
  const quota = Number(space && space.quota) || 0;
  setText('opfs-estimate', quota > 0
    // The share is isolated left to right, so a right-to-left line keeps "0.4%" whole.
    ? `${tr('storage.ofQuota', '{{used}} of {{quota}}', { used: byteText(space.used), quota: byteText(quota) })} (\u2066${percent.toFixed(1)}%\u2069)`
    : tr('storage.unknown', 'Unknown'));
  return figures;
}
