// Command bridge injected by the host into every page before the page's own
// scripts. Every call travels as a fetch to the host's command channel under
// /__ipc/ on the page's own origin: named arguments as a JSON body, raw bytes
// as an octet-stream body with the arguments in request headers. Binary answers
// arrive as ArrayBuffer; a failed or refused call rejects with the host's error
// string. The per-run key proves to the host that the call comes from a page it
// served itself.
(function () {
  'use strict';
  if (window.__SAFHAR__) return;
  var KEY = '__SAFHAR_IPC_KEY__';
  var CHANNEL = '/__ipc/';
  var nativeFetch = window.fetch.bind(window);
  var USE_BLOB_BODIES = location.protocol === 'http:' || location.protocol === 'https:';

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function call(name, payload, options) {
    var headers = { 'x-safhar-ipc-key': KEY };
    var extra = (options && options.headers) || {};
    Object.keys(extra).forEach(function (k) { headers[k] = String(extra[k]); });
    var body;
    if (isBytes(payload)) {
      headers['content-type'] = 'application/octet-stream';
      // Chromium uploads a Blob body about ten times faster than the same
      // bytes as an ArrayBuffer (measured with 8 MiB pieces on loopback); the
      // window's private scheme takes the bytes as they are.
      body = USE_BLOB_BODIES ? new Blob([payload]) : payload;
    } else {
      headers['content-type'] = 'application/json';
      body = JSON.stringify(payload === undefined ? {} : payload);
    }
    return nativeFetch(CHANNEL + encodeURIComponent(name), {
      method: 'POST', headers: headers, body: body, cache: 'no-store', credentials: 'same-origin',
    }).then(function (res) {
      var type = res.headers.get('content-type') || '';
      if (!res.ok) {
        return res.text().then(function (text) { throw text || ('host call failed: ' + res.status); });
      }
      if (type.indexOf('application/octet-stream') === 0) return res.arrayBuffer();
      return res.text().then(function (text) { return text ? JSON.parse(text) : null; });
    }, function (err) {
      throw 'host channel unavailable: ' + (err && err.message ? err.message : String(err));
    });
  }

  // Events delivered by the host (deep links, emitted events).
  var listeners = {};
  var nextListenerId = 1;
  var eventSource = null;

  function deliver(message) {
    var handlers = listeners[message.event] || {};
    Object.keys(handlers).forEach(function (id) {
      try { handlers[id]({ event: message.event, id: Number(id), payload: message.payload }); } catch (e) { console.error(e); }
    });
  }

  function ensureEventStream() {
    // The window pushes events by evaluating script; the browser mode streams them.
    if (eventSource || !window.EventSource || location.protocol.indexOf('http') !== 0) return;
    eventSource = new EventSource(CHANNEL + 'events?key=' + encodeURIComponent(KEY));
    eventSource.onmessage = function (e) { try { deliver(JSON.parse(e.data)); } catch (err) { console.error(err); } };
  }

  function listen(event, handler) {
    var id = nextListenerId++;
    (listeners[event] = listeners[event] || {})[id] = handler;
    ensureEventStream();
    return call('event.listen', { event: event }).then(function () {
      return function unlisten() { if (listeners[event]) delete listeners[event][id]; };
    });
  }

  function opts(options) {
    options = options || {};
    return { baseDir: options.baseDir || null, recursive: !!options.recursive };
  }

  function fsCall(op, path, options) {
    var o = opts(options);
    return call('fs.' + op, { path: String(path), baseDir: o.baseDir, recursive: o.recursive });
  }

  function toBytes(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (Array.isArray(value)) return Uint8Array.from(value);
    return value;
  }

  var bridge = {
    core: {
      invoke: function (cmd, payload, options) { return call('cmd.' + cmd, payload, options); },
    },
    fs: {
      BaseDirectory: { AppData: 'AppData' },
      exists: function (p, o) { return fsCall('exists', p, o); },
      mkdir: function (p, o) { return fsCall('mkdir', p, o); },
      readDir: function (p, o) { return fsCall('read_dir', p, o); },
      remove: function (p, o) { return fsCall('remove', p, o); },
      readFile: function (p, o) { return fsCall('read_file', p, o).then(toBytes); },
      readTextFile: function (p, o) {
        return fsCall('read_file', p, o).then(function (b) { return new TextDecoder().decode(toBytes(b)); });
      },
      writeFile: function (p, data, o) {
        var x = opts(o);
        var bytes = typeof data === 'string' ? new TextEncoder().encode(data) : toBytes(data);
        return call('fs.write_file', bytes, {
          headers: { 'x-safhar-path': encodeURIComponent(String(p)), 'x-safhar-base-dir': x.baseDir || '' },
        });
      },
      writeTextFile: function (p, text, o) { return bridge.fs.writeFile(p, String(text), o); },
    },
    path: {
      appDataDir: function () { return call('path.resolve_directory', { directory: 'AppData' }); },
      join: function () { return call('path.join', { paths: Array.prototype.slice.call(arguments).map(String) }); },
      normalize: function (p) { return call('path.normalize', { path: String(p) }); },
      resolve: function () { return call('path.resolve', { paths: Array.prototype.slice.call(arguments).map(String) }); },
      basename: function (p, ext) { return call('path.basename', { path: String(p), ext: ext == null ? null : String(ext) }); },
      dirname: function (p) { return call('path.dirname', { path: String(p) }); },
      extname: function (p) { return call('path.extname', { path: String(p) }); },
      isAbsolute: function (p) { return call('path.is_absolute', { path: String(p) }); },
    },
    event: {
      listen: listen,
      emit: function (event, payload) { return call('event.emit', { event: String(event), payload: payload === undefined ? null : payload }); },
      emitTo: function (target, event, payload) {
        return call('event.emit_to', { target: String(target), event: String(event), payload: payload === undefined ? null : payload });
      },
    },
    deepLink: {
      getCurrent: function () { return call('deep_link.get_current', {}); },
      onOpenUrl: function (handler) {
        return listen('deep-link://new-url', function (e) { handler(e.payload); });
      },
    },
    opener: {
      openUrl: function (url) { return call('opener.open_url', { url: String(url) }); },
    },
    app: {
      getName: function () { return call('app.name', {}); },
      getVersion: function () { return call('app.version', {}); },
      getIdentifier: function () { return call('app.identifier', {}); },
      getShellVersion: function () { return call('app.shell_version', {}); },
      getBundleType: function () { return call('app.bundle_type', {}); },
    },
    window: {
      title: function () { return call('window.title', {}); },
      innerSize: function () { return call('window.inner_size', {}); },
      isMaximized: function () { return call('window.is_maximized', {}); },
      isFocused: function () { return call('window.is_focused', {}); },
      isVisible: function () { return call('window.is_visible', {}); },
      scaleFactor: function () { return call('window.scale_factor', {}); },
      toggleMaximize: function () { return call('window.toggle_maximize', {}); },
      theme: function () { return call('window.theme', {}); },
    },
    // The window delivers events by evaluating a call to this function.
    __deliver: deliver,
  };
  Object.defineProperty(window, '__SAFHAR__', { value: Object.freeze(bridge), writable: false, configurable: false });
})();
