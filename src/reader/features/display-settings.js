// Day, sepia and night page modes, brightness and contrast: stored for every
// book, drawn by the style sheet from the viewer's `data-page-mode` and two
// style variables. The chrome follows the mode: dark for night.
import { READER_KEYS, readKey, writeKey } from '../reader-storage.js';
import { parseAutoCrop, parseFilterLevel, parsePageMode } from './stored-values.js';

export function readDisplaySettings() {
  return {
    mode: parsePageMode(readKey(READER_KEYS.pageMode)),
    brightness: parseFilterLevel(readKey(READER_KEYS.brightness)),
    contrast: parseFilterLevel(readKey(READER_KEYS.contrast)),
    autoCrop: parseAutoCrop(readKey(READER_KEYS.autoCrop)),
  };
}

/** Draws the settings; the chrome theme follows the mode. */
export function applyDisplaySettings(settings, { viewer, state }) {
  if (viewer) {
    viewer.setAttribute('data-page-mode', settings.mode);
    viewer.style.setProperty('--vl-bright', String(settings.brightness));
    viewer.style.setProperty('--vl-contrast', String(settings.contrast));
    viewer.toggleAttribute('data-filtered', settings.brightness !== 1 || settings.contrast !== 1);
  }
  const theme = settings.mode === 'night' ? 'dark' : 'light';
  if (state && state.theme !== theme) {
    state.theme = theme;
    writeKey(READER_KEYS.theme, theme);
  }
  state?.applyTheme?.();
}

export function storeDisplaySettings(settings) {
  writeKey(READER_KEYS.pageMode, settings.mode);
  writeKey(READER_KEYS.brightness, String(settings.brightness));
  writeKey(READER_KEYS.contrast, String(settings.contrast));
  writeKey(READER_KEYS.autoCrop, settings.autoCrop ? '1' : '0');
}
