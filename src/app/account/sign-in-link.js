// The sign-in deep link: safhar://auth?code=… (or the form without "//",
// safhar:auth?…), or ?error=… when the browser side failed. Anything else is
// not a sign-in link.

export const SIGN_IN_SCHEME = 'safhar:';

/**
 * @param {string} address
 * @returns {{code: string|null, error: string|null}|null} null when it is not a sign-in link
 */
export function parseSignInLink(address) {
  let url;
  try {
    url = new URL(String(address));
  } catch {
    return null;
  }
  if (url.protocol !== SIGN_IN_SCHEME) return null;
  const target = url.host || url.pathname.replace(/^\/+/, '');
  if (target !== 'auth') return null;
  const code = url.searchParams.get('code');
  const error = url.searchParams.get('error');
  return { code: code || null, error: error === null ? null : error };
}
