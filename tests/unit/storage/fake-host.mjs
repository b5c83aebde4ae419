// A stand-in for the host bridge module as the desktop adapter uses it: the
// book-store commands with the host's answers and error texts, over an
// in-memory directory, plus the file-system facility over the same files.

export function fakeHost({ listFails = false } = {}) {
  const files = new Map(); // file name in the book directory -> Uint8Array
  const calls = [];
  const dir = '/data/app.safhar.desktop/safhar-books';
  const missing = (name) => `${dir}/${name}: No such file or directory (os error 2)`;
  const validId = (id) => /^[A-Za-z0-9._-]{1,128}$/.test(id) && id !== '.' && id !== '..';

  const commands = {
    book_size: ({ id }) => (files.has(`${id}.pdf`) ? files.get(`${id}.pdf`).length : null),
    book_exists: ({ id }) => files.has(`${id}.pdf`),
    book_read: ({ id }) => {
      if (!files.has(`${id}.pdf`)) throw missing(`${id}.pdf`);
      return files.get(`${id}.pdf`).slice().buffer;
    },
    book_read_range: ({ id, start, end }) => {
      if (!files.has(`${id}.pdf`)) throw missing(`${id}.pdf`);
      const data = files.get(`${id}.pdf`);
      const e = Math.min(end, data.length);
      return data.slice(Math.min(start, e), e).buffer;
    },
    book_delete: ({ id }) => files.delete(`${id}.pdf`),
    book_discard_part: ({ id }) => files.delete(`${id}.pdf.part`),
    book_commit_part: ({ id }) => {
      const part = files.get(`${id}.pdf.part`);
      if (!part) throw missing(`${id}.pdf.part`);
      files.delete(`${id}.pdf.part`);
      if (part.length === 0) throw 'download produced an empty file';
      files.set(`${id}.pdf`, part);
      return part.length;
    },
  };

  function writePart(bytes, headers) {
    const id = headers['x-book-id'];
    const offset = Number(headers['x-book-offset']);
    if (!validId(id)) throw "book id may only contain letters, digits, '_', '-' and '.'";
    const name = `${id}.pdf.part`;
    if (offset !== 0 && !files.has(name)) throw missing(name);
    const old = offset === 0 ? new Uint8Array(0) : files.get(name);
    if (old.length !== offset) throw `${dir}/${name}: piece at ${offset} but ${old.length} bytes written`;
    const next = new Uint8Array(old.length + bytes.length);
    next.set(old);
    next.set(bytes, old.length);
    files.set(name, next);
    return next.length;
  }

  const bridge = {
    hasInvoke: () => true,
    async invoke(cmd, payload, options) {
      calls.push({ cmd, payload, headers: options && options.headers });
      if (cmd === 'book_write_part') return writePart(payload, options.headers);
      // The real host fetches only from the library server's origins; these tests stream through the page.
      if (cmd === 'book_download') throw 'download refused: only the library server and its CDN are downloaded from';
      const args = payload || {};
      if ('id' in args && !validId(args.id)) throw "book id may only contain letters, digits, '_', '-' and '.'";
      return commands[cmd](args);
    },
    fs: {
      BaseDirectory: { AppData: 'AppData' },
      async mkdir() {},
      async readDir(path) {
        if (listFails) throw `${dir}: Permission denied (os error 13)`;
        if (path !== 'safhar-books') throw `unexpected path ${path}`;
        return [...files.keys()].map((name) => ({ name, isFile: true, isDirectory: false }));
      },
      async writeFile(path, bytes) {
        files.set(path.replace(/^safhar-books\//, ''), new Uint8Array(bytes));
      },
      async remove(path) {
        if (!files.delete(path.replace(/^safhar-books\//, ''))) throw missing(path);
      },
    },
  };
  return { bridge, files, calls };
}

/** A fetch answering one body in the given chunks. */
export function fetchOf(chunks, { status = 200, contentLength } = {}) {
  return async () => {
    const total = chunks.reduce((n, c) => n + c.length, 0);
    const body = new ReadableStream({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(chunk);
        controller.close();
      },
    });
    const headers = new Headers();
    if (contentLength !== null) headers.set('content-length', String(contentLength ?? total));
    return new Response(status === 204 ? null : body, { status, headers });
  };
}
