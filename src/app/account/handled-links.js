// Links this window has already handled. The host answers "get current" with
// the last link it received for the rest of its run, and the page is loaded
// again whenever the reader comes back from the book reader: without this
// record every reload would spend the same one-time code again and show a
// failure. Session storage lives exactly as long as the window; only a
// digest of each link is kept, never the code itself.
const KEY = 'safhar_handled_sign_in_links';
const KEEP = 20;

async function digest(link) {
  const subtle = globalThis.crypto && globalThis.crypto.subtle;
  if (!subtle) return 'raw:' + link;
  const bytes = await subtle.digest('SHA-256', new TextEncoder().encode(link));
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

function read() {
  try {
    const list = JSON.parse(globalThis.sessionStorage.getItem(KEY) || '[]');
    return Array.isArray(list) ? list.filter((x) => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

export async function wasHandled(link) {
  const list = read();
  return list.length > 0 && list.includes(await digest(link));
}

export async function markHandled(link) {
  const id = await digest(link);
  const list = read().filter((x) => x !== id);
  list.push(id);
  try {
    globalThis.sessionStorage.setItem(KEY, JSON.stringify(list.slice(-KEEP)));
  } catch { /* without session storage a reload may try the link once more */ }
}
