// An in-memory stand-in for an origin-private file system directory: the
// calls the page's storage code makes (getFileHandle, createWritable,
// removeEntry, entries), with the platform's NotFoundError.

function notFound(name) {
  const err = new Error(`A requested file or directory could not be found: ${name}`);
  err.name = 'NotFoundError';
  return err;
}

export class FakeDirectory {
  constructor() {
    this.files = new Map(); // name -> Blob
    this.writes = [];       // names in the order their writes completed
  }

  async getFileHandle(name, { create = false } = {}) {
    if (!this.files.has(name)) {
      if (!create) throw notFound(name);
      this.files.set(name, new Blob([]));
    }
    const dir = this;
    return {
      kind: 'file',
      name,
      async getFile() {
        if (!dir.files.has(name)) throw notFound(name);
        const blob = dir.files.get(name);
        return new File([blob], name, { type: blob.type });
      },
      async createWritable() {
        const parts = [];
        return {
          async write(data) { parts.push(data); },
          async close() {
            const type = parts.length === 1 && parts[0] instanceof Blob ? parts[0].type : '';
            dir.files.set(name, new Blob(parts, { type }));
            dir.writes.push(name);
          },
          async abort() {},
        };
      },
    };
  }

  async removeEntry(name) {
    if (!this.files.delete(name)) throw notFound(name);
  }

  async *entries() {
    for (const name of [...this.files.keys()]) yield [name, { kind: 'file', name }];
  }

  put(name, text) { this.files.set(name, new Blob([text])); }
  async text(name) { return this.files.has(name) ? this.files.get(name).text() : null; }
}

/** A minimal OPFS store for the index: init answers the directory. */
export function storeOver(dir) {
  return { init: async () => dir };
}

/** Captures console output of one kind while `work` runs. */
export async function capturing(kind, work) {
  const original = console[kind];
  const lines = [];
  console[kind] = (...args) => { lines.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(' ')); };
  try {
    const result = await work();
    return { result, lines };
  } finally {
    console[kind] = original;
  }
}
