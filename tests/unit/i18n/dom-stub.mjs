// A very small DOM for the translation module: elements with attributes,
// text and classes, attribute/class selectors, and window events. Enough to
// run the module's markup pass under node without a browser.

class ClassList {
  constructor() { this.set = new Set(); }
  add(name) { this.set.add(name); }
  remove(name) { this.set.delete(name); }
  contains(name) { return this.set.has(name); }
  toggle(name, force) {
    const on = force === undefined ? !this.set.has(name) : !!force;
    if (on) this.set.add(name); else this.set.delete(name);
    return on;
  }
}

export class StubElement {
  constructor(attributes = {}, text = '', children = []) {
    this.attributes = new Map(Object.entries(attributes));
    this.textContent = text;
    this.children = children;
    this.classList = new ClassList();
    for (const name of String(attributes.class || '').split(/\s+/).filter(Boolean)) this.classList.add(name);
  }
  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  hasAttribute(name) { return this.attributes.has(name); }
  *descendants() {
    for (const child of this.children) { yield child; yield* child.descendants(); }
  }
  matches(selector) {
    const attr = /^\[([\w-]+)\]$/.exec(selector);
    if (attr) return this.hasAttribute(attr[1]);
    const cls = /^\.([\w-]+)$/.exec(selector);
    if (cls) return this.classList.contains(cls[1]);
    throw new Error(`stub DOM does not support selector ${selector}`);
  }
  querySelectorAll(selector) { return [...this.descendants()].filter((el) => el.matches(selector)); }
}

/** Installs `document`, `window` and `CustomEvent` globals; returns them with a restore(). */
export function installDom(bodyChildren = [], { platform = 'desktop', readyState = 'complete' } = {}) {
  const root = new StubElement({ 'data-platform': platform, lang: 'en', dir: 'ltr' }, '', bodyChildren);
  const listeners = new Map();
  const document = {
    documentElement: root,
    readyState,
    querySelectorAll: (selector) => root.querySelectorAll(selector),
    addEventListener(type, fn) { (listeners.get(type) || listeners.set(type, []).get(type)).push(fn); },
  };
  const events = [];
  const window = {
    dispatchEvent(event) { events.push(event); return true; },
  };
  const saved = { document: globalThis.document, window: globalThis.window, CustomEvent: globalThis.CustomEvent };
  globalThis.document = document;
  globalThis.window = window;
  if (typeof globalThis.CustomEvent !== 'function') {
    globalThis.CustomEvent = class extends Event {
      constructor(type, init = {}) { super(type); this.detail = init.detail; }
    };
  }
  return {
    document,
    window,
    root,
    events,
    fire(type) { for (const fn of listeners.get(type) || []) fn(); },
    restore() {
      for (const [name, value] of Object.entries(saved)) {
        if (value === undefined) delete globalThis[name]; else globalThis[name] = value;
      }
    },
  };
}

/** A fetch that serves locale tables from memory and counts requests per URL. */
export function installLocaleFetch(files) {
  const calls = [];
  const saved = globalThis.fetch;
  globalThis.fetch = async (url) => {
    calls.push(String(url));
    const name = /\/locales\/(\w+)\.json$/.exec(String(url));
    const body = name ? files[name[1]] : undefined;
    if (body === undefined) return new Response('not found', { status: 404 });
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status: 200 });
  };
  return { calls, restore() { globalThis.fetch = saved; } };
}

/** An in-memory key/value store shaped like the state store. */
export function memoryStore(initial = {}) {
  const values = new Map(Object.entries(initial));
  return { values, get: (k) => (values.has(k) ? values.get(k) : null), set: (k, v) => values.set(k, String(v)) };
}
