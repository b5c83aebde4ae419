// The route in the address. A native build is always served as "/", so the
// route travels in the `route` query parameter, placed first; a web build uses
// the address path itself.
import { IS_NATIVE } from '../shared/platform.js';

function pageLocation() {
  return globalThis.location || { pathname: '/', search: '', hash: '' };
}

/** The current route: a path beginning with "/". */
export function currentPath(loc = pageLocation(), native = IS_NATIVE) {
  if (!native) return loc.pathname || '/';
  try {
    const route = new URLSearchParams(loc.search || '').get('route');
    return route && route.startsWith('/') ? route : '/';
  } catch {
    return '/';
  }
}

/** The address of `path` with the route's own parameters and fragment. */
export function buildRouteUrl(path, search = '', hash = '', native = IS_NATIVE) {
  const params = new URLSearchParams(String(search || '').replace(/^\?/, ''));
  params.delete('route');
  const rest = params.toString();
  const text = hash ? String(hash) : '';
  const fragment = text && !text.startsWith('#') ? '#' + text : text;
  if (!native) return path + (rest ? '?' + rest : '') + fragment;
  return '/?route=' + encodeURIComponent(path) + (rest ? '&' + rest : '') + fragment;
}

export function currentRouteUrl(search, hash, loc = pageLocation(), native = IS_NATIVE) {
  return buildRouteUrl(currentPath(loc, native), search, hash, native);
}

/** Splits "/library?q=x#top" into its path, query and fragment. */
export function splitRoute(route) {
  const text = String(route || '/');
  const hashAt = text.indexOf('#');
  const beforeHash = hashAt >= 0 ? text.slice(0, hashAt) : text;
  const hash = hashAt >= 0 ? text.slice(hashAt) : '';
  const queryAt = beforeHash.indexOf('?');
  return {
    path: (queryAt >= 0 ? beforeHash.slice(0, queryAt) : beforeHash) || '/',
    search: queryAt >= 0 ? beforeHash.slice(queryAt) : '',
    hash,
  };
}
