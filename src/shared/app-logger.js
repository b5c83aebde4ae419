// Console logger with one fixed prefix, plus the page-wide listeners that make
// uncaught failures visible in the console (reporting them is the job of
// client-error-reporter.js).
const PREFIX = '[App Logger]';
const NETWORK_TOAST = 'Network error detected. Check your connection.';

function looksLikeNetworkFailure(message) {
  const text = String(message || '');
  return /network/i.test(text) || text.includes('fetch');
}

export const appLogger = {
  initialised: false,

  init(win = globalThis.window) {
    if (this.initialised || !win || typeof win.addEventListener !== 'function') return;
    this.initialised = true;
    win.addEventListener('error', (event) => {
      this.error('Global Error caught:', (event && event.error) || (event && event.message));
      if (looksLikeNetworkFailure(event && event.message) && typeof win.showToast === 'function') {
        try { win.showToast(NETWORK_TOAST, 'error'); } catch { /* a broken toast must not loop */ }
      }
    });
    win.addEventListener('unhandledrejection', (event) => {
      this.error('Unhandled Promise Rejection:', event && event.reason);
    });
  },

  error(...args) { console.error(PREFIX, ...args); },
  warn(...args) { console.warn(PREFIX, ...args); },
  info(...args) { console.info(PREFIX, ...args); },
};
