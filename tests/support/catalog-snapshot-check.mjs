// Runs in the page (either engine): whether the index snapshot stored in the
// catalogue database holds the index as the page holds it now.
export async function storedSnapshotMatchesIndex() {
  const snapshot = await new Promise((resolve, reject) => {
    const opening = indexedDB.open('safhar-catalog');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const read = opening.result.transaction('meta').objectStore('meta').get('index_snapshot');
      read.onsuccess = () => { opening.result.close(); resolve(read.result); };
      read.onerror = () => reject(read.error);
    };
  });
  const index = window.catalogStore.index;
  return Boolean(snapshot) && snapshot.count === index.size
    && snapshot.segments.length === index.segments.length && snapshot.segments.every((text, i) => text === index.segments[i]);
}
