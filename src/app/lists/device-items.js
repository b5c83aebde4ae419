// PDF files from the device attached to a list. They live on this device
// only: a map from list id to items, kept under one page key. Whatever is
// read back is checked, since the key may hold anything.
import { stateStore } from '../../storage/state-store.js';
import { deviceFileIdentity } from '../offline/device-file.js';

export const DEVICE_ITEMS_KEY = 'localReadingListItems';
const MAX_ITEMS_PER_LIST = 1000;
const MAX_NAME = 500;

function win() { return globalThis.window || globalThis; }

function cleanItem(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const hash = typeof raw.hash === 'string' ? raw.hash.slice(0, 1024) : '';
  if (!hash) return null;
  const item = {
    hash,
    name: typeof raw.name === 'string' ? raw.name.slice(0, MAX_NAME) : hash,
    size: Number.isFinite(Number(raw.size)) && Number(raw.size) >= 0 ? Number(raw.size) : 0,
    ts: Number.isFinite(Number(raw.ts)) ? Number(raw.ts) : 0,
  };
  // Only image data addresses are kept: the cover is drawn as an image source.
  if (typeof raw.coverDataUrl === 'string' && /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/=]+$/.test(raw.coverDataUrl)) {
    item.coverDataUrl = raw.coverDataUrl;
  }
  return item;
}

function readMap() {
  const value = stateStore.getJSON(DEVICE_ITEMS_KEY, {});
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

/** The device items of a list, newest first, each hash once. */
export function deviceItemsOf(listId) {
  const list = readMap()[String(listId)];
  if (!Array.isArray(list)) return [];
  const seen = new Set();
  const items = [];
  for (const raw of list) {
    const item = cleanItem(raw);
    if (!item || seen.has(item.hash)) continue;
    seen.add(item.hash);
    items.push(item);
  }
  return items;
}

function writeItems(listId, items) {
  const map = readMap();
  if (items.length) map[String(listId)] = items.slice(0, MAX_ITEMS_PER_LIST);
  else delete map[String(listId)];
  stateStore.setJSON(DEVICE_ITEMS_KEY, map);
}

/** Adds an item at the front; an item already in the list is left where it is. */
export function addDeviceItem(listId, raw) {
  const item = cleanItem(raw);
  if (!item) return false;
  const items = deviceItemsOf(listId);
  if (items.some((existing) => existing.hash === item.hash)) return false;
  writeItems(listId, [item, ...items]);
  return true;
}

export function removeDeviceItem(listId, hash) {
  writeItems(listId, deviceItemsOf(listId).filter((item) => item.hash !== String(hash)));
}

export function setDeviceItemCover(listId, hash, coverDataUrl) {
  writeItems(listId, deviceItemsOf(listId).map((item) => (item.hash === hash ? { ...item, coverDataUrl } : item)));
}

/** Forgets the device items of a deleted list. */
export function forgetListDeviceItems(listId) {
  writeItems(listId, []);
}

/** Forgets every list's device items (the lists went with the account). */
export function forgetDeviceItems() {
  stateStore.remove(DEVICE_ITEMS_KEY);
}

/** PDF files the reader added from the device, newest first. */
export async function listDeviceFiles() {
  const manager = win().storageManager;
  if (!manager || typeof manager.listOfflineBooks !== 'function') return [];
  const rows = await manager.listOfflineBooks();
  return rows
    .filter((row) => row && !row.slug && typeof row.bookId === 'string')
    .map((row) => cleanItem({ hash: row.bookId, name: row.title || row.bookId, size: row.size, ts: row.savedAt, coverDataUrl: row.coverUrl }))
    .filter(Boolean)
    .sort((a, b) => b.ts - a.ts);
}

/**
 * Saves a PDF from the device into offline storage and answers the list item
 * for it (null when storage refused it). The cover is taken afterwards.
 */
export async function saveDeviceFile(file) {
  const manager = win().storageManager;
  if (!file || !manager || typeof manager.saveForOfflineView !== 'function') return null;
  const { id, title } = deviceFileIdentity(file);
  const saved = await manager.saveForOfflineView(id, file, { title, size: file.size, language: 'arabic' });
  if (!saved) return null;
  if (win()._opfsCachedIds instanceof Set) win()._opfsCachedIds.add(id);
  return { hash: id, name: file.name, size: file.size, ts: Date.now() };
}

/** A cover from the file's first page, stored with the saved book; null when none could be drawn. */
export async function takeDeviceFileCover(file, storageId) {
  const util = win().pdfReaderUtil;
  if (!util || typeof util.extractCoverImage !== 'function') return null;
  const cover = await util.extractCoverImage(file);
  if (typeof cover !== 'string' || !cover.startsWith('data:image/')) return null;
  if (win().opfsStorage && typeof win().opfsStorage.saveCover === 'function') {
    try { await win().opfsStorage.saveCover(storageId, cover); } catch { /* the list keeps its own copy */ }
  }
  return cover;
}
