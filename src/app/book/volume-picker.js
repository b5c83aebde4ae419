// The volume picker (`volume-picker-modal`): which volume of a multi-volume
// work to read, to download, to save, or to open from the device.
import { escapeHtml, refreshIcons, toEnglishSlug, tr } from '../../shared/utils.js';
import { buildReaderUrl } from '../../reader/reader-url.js';
import { bookFileUrl } from '../catalog/display-records.js';
import { goToReaderLater, offerToQueue } from './book-open.js';
import { sizeText } from './size-text.js';

const page = () => globalThis.window;
const doc = () => globalThis.document;

let state = newState();

function newState(fields = {}) {
  return {
    bookId: '', bookSlug: '', bookTitle: '', volumes: [],
    selectedVolumeId: null, selectedB2Key: null, selectedVolumeNum: 1,
    selectedOfflineVolumes: new Set(), offlineBook: null, offlineBtn: null, mode: 'read',
    ...fields,
  };
}

/** The picker's state, for the page's tests and its own handlers. */
export function pickerState() { return state; }

function volumeLabel(volume) {
  const number = volume.volume_number;
  return volume.volume_content
    ? tr('picker.volumeButton', 'Volume {{number}}: {{title}}', { number, title: volume.volume_content })
    : tr('picker.volumeButtonNoTitle', 'Volume {{number}}', { number });
}

function modal() { return doc().getElementById('volume-picker-modal'); }

function body() {
  const box = doc().getElementById('volume-picker-body');
  if (!box.querySelector('#picker-volumes-list')) {
    box.innerHTML = '<p id="picker-book-title" class="picker-book-title"></p><div id="picker-volumes-list" class="picker-volumes-list"></div>';
  }
  return box;
}

function openModal() {
  const el = modal();
  el.style.display = 'flex';
  el.classList.add('open');
  refreshIcons(el);
}

export function closeVolumePicker() {
  const el = modal();
  if (!el) return;
  el.style.display = 'none';
  el.classList.remove('open');
}

function select(volume) {
  state.selectedVolumeId = volume.volume_id ?? null;
  state.selectedB2Key = volume.b2_key || null;
  state.selectedVolumeNum = volume.volume_number ?? 1;
}

export function showVolumePicker(bookId, slug, title, volumes, mode = 'read', extra = {}) {
  state = newState({
    bookId, bookSlug: slug || '', bookTitle: title || '', mode,
    volumes: [...(Array.isArray(volumes) ? volumes : [])].sort((a, b) => Number(a.volume_number) - Number(b.volume_number)),
    offlineBook: extra && extra.book ? extra.book : null,
    offlineBtn: extra && extra.btn ? extra.btn : null,
  });
  const box = body();
  box.querySelector('#picker-book-title').textContent = '📖 ' + state.bookTitle;
  const list = box.querySelector('#picker-volumes-list');
  list.innerHTML = '';
  list.className = 'picker-volumes-list picker-grid';
  if (mode === 'offline') {
    drawOfflineChecklist(list);
    openModal();
    return;
  }
  if (state.volumes.length === 1 && mode !== 'offline-open') {
    select(state.volumes[0]);
    openPickerSelection();
    return;
  }
  if (state.volumes.length === 0) {
    list.innerHTML = `<p class="picker-empty">${escapeHtml(tr('picker.noVolumes', 'No volumes for this book.'))}</p>`;
  }
  for (const volume of state.volumes) {
    const button = doc().createElement('button');
    button.type = 'button';
    button.className = 'picker-volume-btn';
    const label = volumeLabel(volume);
    if (mode === 'offline-open' && volume.saved === false) {
      button.disabled = true;
      button.textContent = `${label} — ${tr('picker.volumeNotSaved', 'not saved')}`;
    } else {
      button.textContent = label;
      button.dataset.volumeId = String(volume.volume_id ?? '');
      button.dataset.b2Key = String(volume.b2_key ?? '');
      button.dataset.volumeNumber = String(volume.volume_number ?? '');
      button.addEventListener('click', () => {
        console.log('[PICKER] Volume button clicked:', volume.volume_id, volume.volume_number, volume.b2_key);
        for (const other of list.querySelectorAll('.picker-volume-btn')) other.classList.remove('selected');
        select(volume);
        button.classList.add('selected');
        openPickerSelection();
      });
    }
    button.title = button.textContent;
    list.appendChild(button);
  }
  openModal();
}

export function openPickerSelection() {
  console.log('[PICKER] openPickerSelection called. State:', { ...state, selectedOfflineVolumes: [...state.selectedOfflineVolumes] });
  const number = state.selectedVolumeNum;
  if (state.mode === 'offline-open') {
    const label = tr('picker.volumeButtonNoTitle', 'Volume {{number}}', { number });
    page().openLocalOpfsBook(`${state.bookId}_v${number}`, `${state.bookTitle} — ${label}`);
    closeVolumePicker();
    return;
  }
  if (!state.selectedB2Key) {
    console.warn('[PICKER] Return early because selectedB2Key is falsy:', state.selectedB2Key);
    return;
  }
  const address = bookFileUrl(state.selectedB2Key);
  console.log('[PICKER] Mode:', state.mode, 'resolved URL:', address);
  if (state.mode === 'download') {
    page().open(address, '_blank', 'noopener');
  } else if (state.mode === 'read') {
    const readerSlug = toEnglishSlug(state.bookSlug || state.bookTitle, state.bookId);
    const volume = state.volumes.find((v) => v.volume_number === number);
    const volumeTitle = `${state.bookTitle} — ${volume ? volumeLabel(volume) : tr('picker.volumeButtonNoTitle', 'Volume {{number}}', { number })}`;
    if (offerToQueue({ slug: readerSlug, volume: String(number) }, volumeTitle)) {
      closeVolumePicker();
      return;
    }
    const url = buildReaderUrl(readerSlug, { volume: number, title: state.bookTitle });
    console.log('[PICKER] Navigating to reader URL:', url);
    goToReaderLater(url);
  }
  closeVolumePicker();
}

// --- "offline": a check list of the volumes to save ----------------------------

function drawOfflineChecklist(list) {
  list.className = 'picker-volumes-list picker-checklist';
  state.selectedOfflineVolumes = new Set(state.volumes.map((v) => v.volume_number));
  const row = (cls, inner) => `<label class="picker-check-row ${cls}">${inner}</label>`;
  list.innerHTML = row('picker-select-all', `<input type="checkbox" id="picker-select-all" checked><span>${escapeHtml(tr('opfs.selectAll', 'Select all'))}</span>`)
    + state.volumes.map((v) => row('picker-volume-check',
      `<input type="checkbox" data-volume-number="${escapeHtml(String(v.volume_number))}" checked>`
      + `<span class="picker-volume-label">${escapeHtml(volumeLabel(v))}</span><span class="picker-volume-size">${escapeHtml(sizeText(v.file_size_bytes))}</span>`)).join('')
    + `<div class="picker-offline-footer"><span id="picker-selected-size" class="picker-selected-size"></span>`
    + '<button type="button" id="picker-save-selected" class="btn btn-primary"></button></div>';
  const selectAll = list.querySelector('#picker-select-all');
  const boxes = [...list.querySelectorAll('input[data-volume-number]')];
  const save = list.querySelector('#picker-save-selected');
  const refresh = () => {
    const chosen = state.volumes.filter((v) => state.selectedOfflineVolumes.has(v.volume_number));
    selectAll.checked = chosen.length === state.volumes.length;
    const bytes = chosen.reduce((sum, v) => sum + (Number.parseInt(v.file_size_bytes, 10) || 0), 0);
    list.querySelector('#picker-selected-size').textContent = sizeText(bytes);
    save.textContent = tr('opfs.downloadSelected', 'Save selected ({{count}})', { count: chosen.length });
    save.disabled = chosen.length === 0;
  };
  const numberOf = (box) => state.volumes.find((v) => String(v.volume_number) === box.dataset.volumeNumber).volume_number;
  for (const box of boxes) {
    box.addEventListener('change', () => {
      if (box.checked) state.selectedOfflineVolumes.add(numberOf(box));
      else state.selectedOfflineVolumes.delete(numberOf(box));
      refresh();
    });
  }
  selectAll.addEventListener('change', () => {
    for (const box of boxes) {
      box.checked = selectAll.checked;
      if (selectAll.checked) state.selectedOfflineVolumes.add(numberOf(box));
      else state.selectedOfflineVolumes.delete(numberOf(box));
    }
    refresh();
  });
  save.addEventListener('click', () => {
    const chosen = state.volumes.filter((v) => state.selectedOfflineVolumes.has(v.volume_number));
    const { offlineBook, offlineBtn, bookId } = state;
    closeVolumePicker();
    if (offlineBook && offlineBtn && chosen.length > 0) {
      offlineBtn.disabled = true;
      page().handleSaveOfflineVolumes(bookId, offlineBook, chosen, offlineBtn);
    }
  });
  refresh();
}
