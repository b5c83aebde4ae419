// Build-time constants are substituted by the bundler; under node (tests) they
// are undefined, so every read goes through this module with a fallback.
/* global __SAFHAR_SERVER_ORIGIN__, __SAFHAR_CDN_ORIGIN__, __SAFHAR_PLATFORM__, __SAFHAR_VERSION__ */

function fromGlobal(name) {
  const value = typeof globalThis !== 'undefined' ? globalThis[name] : undefined;
  return typeof value === 'string' ? value : '';
}

export const BUILD_SERVER_ORIGIN = typeof __SAFHAR_SERVER_ORIGIN__ !== 'undefined' ? __SAFHAR_SERVER_ORIGIN__ : fromGlobal('__SAFHAR_SERVER_ORIGIN__');
export const BUILD_CDN_ORIGIN = typeof __SAFHAR_CDN_ORIGIN__ !== 'undefined' ? __SAFHAR_CDN_ORIGIN__ : fromGlobal('__SAFHAR_CDN_ORIGIN__');
export const BUILD_PLATFORM = typeof __SAFHAR_PLATFORM__ !== 'undefined' ? __SAFHAR_PLATFORM__ : fromGlobal('__SAFHAR_PLATFORM__');
export const BUILD_VERSION = typeof __SAFHAR_VERSION__ !== 'undefined' ? __SAFHAR_VERSION__ : fromGlobal('__SAFHAR_VERSION__');
