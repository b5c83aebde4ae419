// Opens web links that ask for a new window (target "_blank", or Ctrl/Shift
// held) in the system browser through the host's opener. The host decides
// which addresses may be opened; a refused address opens nothing.
(function () {
  'use strict';
  var OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName && node.tagName.toUpperCase() === 'A') { anchor = node; break; }
    }
    if (!anchor || !anchor.hasAttribute('href')) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(anchor.href, location.href); } catch (e) { return; }
    if (OPENABLE.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    if (window.__SAFHAR__ && window.__SAFHAR__.opener) {
      window.__SAFHAR__.opener.openUrl(url.href).catch(function (err) { console.warn('opener refused:', err); });
    }
  });
})();
