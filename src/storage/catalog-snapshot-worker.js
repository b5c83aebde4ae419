// Writes the catalogue index's snapshot record on a thread of its own: the
// record is tens of megabytes at library scale, and the browser serialises a
// value on the thread that puts it (about a second at 200,000 works).
//
// A write is a series of messages with one id: 'begin' { dbName, storeName,
// key, record (without its segments), segmentCount }, then 'text' { segment,
// text } slices of each segment in order, then 'end'.
// The answer: { id, ok: true } once the transaction has committed, or
// { id, ok: false, message }.

function openExisting(name) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name);
    // Never create the database: the page owns its layout.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error || new Error('database not found'));
  });
}

async function writeRecord({ dbName, storeName, key, record }) {
  const db = await openExisting(dbName);
  try {
    await new Promise((resolve, reject) => {
      const tx = db.transaction(storeName, 'readwrite');
      tx.objectStore(storeName).put(record, key);
      tx.oncomplete = () => resolve();
      tx.onabort = tx.onerror = () => reject(tx.error || new Error('transaction aborted'));
    });
  } finally {
    // One connection per write, so nothing of this thread holds the database
    // open while the page deletes or upgrades it.
    db.close();
  }
}

const assembling = new Map();
let queue = Promise.resolve();

self.onmessage = ({ data }) => {
  const { id, type } = data || {};
  if (type === 'begin') {
    assembling.set(id, { ...data, parts: Array.from({ length: data.segmentCount }, () => []) });
  } else if (type === 'text') {
    const write = assembling.get(id);
    if (write && write.parts[data.segment]) write.parts[data.segment].push(String(data.text));
  } else if (type === 'end') {
    const write = assembling.get(id);
    assembling.delete(id);
    if (!write) return;
    write.record.segments = write.parts.map((parts) => parts.join(''));
    // One write at a time, in the order they were asked for.
    queue = queue.then(() => writeRecord(write)).then(
      () => self.postMessage({ id, ok: true }),
      (error) => self.postMessage({ id, ok: false, message: String((error && error.message) || error) }),
    );
  }
};
