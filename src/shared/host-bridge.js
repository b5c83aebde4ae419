// The one page module that talks to the desktop host. The host injects
// `window.__SAFHAR__` into every page before the page's own scripts run; every
// other module reaches the host through the functions below, so nothing else
// needs to know whether it runs in the window, in the browser mode or in a
// plain browser without a host.

/** @returns {object|null} the injected bridge global, or null without a host */
export function hostBridge() {
  const g = typeof window !== 'undefined' ? window : globalThis;
  const bridge = g && g.__SAFHAR__;
  return bridge && typeof bridge === 'object' ? bridge : null;
}

export function hasInvoke() {
  const bridge = hostBridge();
  return !!(bridge && bridge.core && typeof bridge.core.invoke === 'function');
}

function facility(name) {
  const bridge = hostBridge();
  const found = bridge && bridge[name];
  if (!found) throw new Error(`host facility "${name}" is unavailable`);
  return found;
}

/**
 * Invokes a host command. `payload` is a named-argument object, or raw bytes
 * (Uint8Array / ArrayBuffer) whose arguments travel in `options.headers`.
 * Binary answers arrive as ArrayBuffer; a failed command rejects with the
 * host's error string.
 */
export function invoke(cmd, payload, options) {
  return facility('core').invoke(cmd, payload, options);
}

export const BaseDirectory = Object.freeze({ AppData: 'AppData' });

export const fs = {
  exists: (path, options) => facility('fs').exists(path, options),
  mkdir: (path, options) => facility('fs').mkdir(path, options),
  readDir: (path, options) => facility('fs').readDir(path, options),
  readFile: (path, options) => facility('fs').readFile(path, options),
  readTextFile: (path, options) => facility('fs').readTextFile(path, options),
  remove: (path, options) => facility('fs').remove(path, options),
  writeFile: (path, data, options) => facility('fs').writeFile(path, data, options),
  writeTextFile: (path, data, options) => facility('fs').writeTextFile(path, data, options),
  available: () => { const b = hostBridge(); return !!(b && b.fs && typeof b.fs.writeFile === 'function'); },
  BaseDirectory,
};

export const path = {
  appDataDir: () => facility('path').appDataDir(),
  join: (...parts) => facility('path').join(...parts),
  basename: (p, ext) => facility('path').basename(p, ext),
  dirname: (p) => facility('path').dirname(p),
  extname: (p) => facility('path').extname(p),
  isAbsolute: (p) => facility('path').isAbsolute(p),
  normalize: (p) => facility('path').normalize(p),
  resolve: (...parts) => facility('path').resolve(...parts),
};

export const deepLink = {
  getCurrent: () => facility('deepLink').getCurrent(),
  onOpenUrl: (handler) => facility('deepLink').onOpenUrl(handler),
  available: () => { const b = hostBridge(); return !!(b && b.deepLink && typeof b.deepLink.getCurrent === 'function'); },
};

export const opener = {
  openUrl: (url) => facility('opener').openUrl(url),
  available: () => { const b = hostBridge(); return !!(b && b.opener && typeof b.opener.openUrl === 'function'); },
};

export const app = {
  getName: () => facility('app').getName(),
  getVersion: () => facility('app').getVersion(),
  getIdentifier: () => facility('app').getIdentifier(),
};

export const event = {
  emit: (name, payload) => facility('event').emit(name, payload),
  listen: (name, handler) => facility('event').listen(name, handler),
};
