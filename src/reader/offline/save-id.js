// The id a book on screen is saved under. A library slug of the form
// "{workId}-…" saves under the work id, the id the main page's library uses,
// any other slug under itself; a book with only an address saves under the
// file name it ends with. A volume is saved as "{id}_v{n}".

export function saveIdFor({ slug, url } = {}) {
  if (typeof slug === 'string' && slug) {
    const workId = /^(\d+)-/.exec(slug);
    return workId ? workId[1] : slug;
  }
  if (typeof url === 'string' && url) {
    let path;
    try { path = new URL(url).pathname; } catch { return null; }
    let name = path.split('/').filter(Boolean).pop() ?? '';
    try { name = decodeURIComponent(name); } catch { /* keep it as it is */ }
    name = name.replace(/\.pdf$/i, '');
    return name || null;
  }
  return null;
}

export function storedBookId(saveId, volume) {
  return volume === null || volume === undefined || volume === '' ? saveId : `${saveId}_v${volume}`;
}
