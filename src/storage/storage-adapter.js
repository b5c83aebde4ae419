// The contract every storage tier offers the storage manager. Optional
// operations (canSaveFromUrl, saveFromUrl, getRangeSource, getUrl) are simply
// absent on tiers that cannot do them.

export class StorageAdapter {
  async init() { throw new Error('Not implemented'); }
  async save(_id, _data) { throw new Error('Not implemented'); }
  async get(_id) { throw new Error('Not implemented'); }
  async remove(_id) { throw new Error('Not implemented'); }
  async exists(_id) { throw new Error('Not implemented'); }
  async listFiles() { throw new Error('Not implemented'); }
  async recoverMetadata(_id) { throw new Error('Not implemented'); }
  async clearAll() { throw new Error('Not implemented'); }
}

/**
 * A blob for the kinds of data a save accepts (a blob, an array buffer or a
 * fetch response); null for anything else.
 */
export async function toPdfBlob(data) {
  if (typeof Blob !== 'undefined' && data instanceof Blob) return data;
  if (data instanceof ArrayBuffer) return new Blob([data], { type: 'application/pdf' });
  if (ArrayBuffer.isView(data)) return new Blob([data], { type: 'application/pdf' });
  if (typeof Response !== 'undefined' && data instanceof Response) return data.blob();
  return null;
}

/** Bytes from a host answer: an array buffer, a typed array or a plain array. */
export function toBytes(value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value);
  return new Uint8Array(0);
}

export function errorText(err) {
  if (err && typeof err === 'object' && 'message' in err) return String(err.message);
  return String(err);
}
