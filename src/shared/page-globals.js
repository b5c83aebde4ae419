// Calling features of other modules through their page globals: a feature
// that is not built (or not loaded on this page) is simply absent.

/**
 * Calls the page-global function `name` when it exists and answers its result
 * (undefined when absent). A failure, thrown or rejected, is logged rather than
 * raised: one broken feature must not break the caller's flow.
 */
export function callPage(name, ...args) {
  const page = globalThis.window || globalThis;
  const fn = page[name];
  if (typeof fn !== 'function') return undefined;
  try {
    const result = fn(...args);
    if (result && typeof result.catch === 'function') result.catch((error) => console.warn(`${name} failed:`, error));
    return result;
  } catch (error) {
    console.warn(`${name} failed:`, error);
    return undefined;
  }
}
