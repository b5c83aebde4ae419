// A book on a server, read by byte ranges. pdf.js's own loader spends one
// round trip on the headers of a whole-file request, then one more on the
// trailer, then one per object it follows: a large book waits several round
// trips before page 1. Here the file's start and its end (trailer and
// cross-reference table) are asked for together, in the first round trip, and
// the answer to the end's request also tells the file's length.

/** The size of the pieces a book is read in, by the renderer's transport too. */
export const RANGE_CHUNK = 1 << 20;

const RANGE_ANSWER = /^bytes (\d+)-(\d+)\/(\d+)$/;

/** The span and total length of a 206 answer's Content-Range; null when it is not one. */
export function parseContentRange(value) {
  const match = RANGE_ANSWER.exec(String(value ?? '').trim());
  if (!match) return null;
  const [first, last, length] = match.slice(1).map(Number);
  if (![first, last, length].every(Number.isSafeInteger) || first > last || last >= length) return null;
  return { begin: first, end: last + 1, length };
}

async function bytesOf(response) {
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * Opens `url` for reading by ranges.
 * @returns {Promise<{data: Uint8Array} | {length: number, read(begin: number, end: number): Promise<Uint8Array>,
 *   follow(onBytes: (bytes: Uint8Array) => void, signal?: AbortSignal): Promise<void>} | null>}
 *   the whole file when the server ignores ranges (it sent it all anyway), a
 *   range source when it honours them, null when its answer cannot be used
 *   that way (the caller then lets pdf.js load the address itself).
 */
export async function openHttpRangeSource(url, { fetchImpl = globalThis.fetch, chunkSize = RANGE_CHUNK } = {}) {
  const get = (range) => fetchImpl(url, { headers: { Range: range } });
  // The end is asked for two chunks deep so that it covers the last aligned
  // chunk whatever the length; the start is asked for at the same moment.
  const headAnswer = get(`bytes=0-${chunkSize - 1}`);
  headAnswer.catch(() => {});
  const tail = await get(`bytes=-${chunkSize * 2}`);
  if (tail.status === 200) {
    headAnswer.then((r) => r.body?.cancel?.()).catch(() => {});
    return { data: await bytesOf(tail) };
  }
  const span = tail.status === 206 ? parseContentRange(tail.headers.get('Content-Range')) : null;
  if (!span || span.end !== span.length) {
    tail.body?.cancel?.().catch?.(() => {});
    headAnswer.then((r) => r.body?.cancel?.()).catch(() => {});
    return null;
  }
  const { length } = span;
  const cached = [{ begin: span.begin, bytes: await bytesOf(tail) }];
  const head = headAnswer.then(async (answer) => {
    const headSpan = answer.status === 206 ? parseContentRange(answer.headers.get('Content-Range')) : null;
    if (headSpan?.begin !== 0 || headSpan.length !== length) return null;
    return { begin: 0, bytes: await bytesOf(answer) };
  }).catch(() => null);

  /**
   * Hands the whole file over, in order from its first byte, as it arrives:
   * the start already read, then the rest in one streamed request. The book
   * is then all in memory soon after it opens, as with a whole-file download,
   * and stays readable if the connection goes later.
   */
  const follow = async (onBytes, signal) => {
    const start = await head;
    let at = 0;
    // A copy: pdf.js hands what it is given over to its worker, emptying it here.
    if (start) { onBytes(start.bytes.slice()); at = start.bytes.byteLength; }
    if (at >= length) return;
    const answer = await fetchImpl(url, { headers: { Range: `bytes=${at}-` }, signal });
    const answerSpan = answer.status === 206 ? parseContentRange(answer.headers.get('Content-Range')) : null;
    if (!answerSpan || answerSpan.begin !== at || answerSpan.end !== length || answerSpan.length !== length || !answer.body) {
      answer.body?.cancel?.().catch?.(() => {});
      throw new Error(`the server answered ${answer.status} for bytes ${at}-`);
    }
    const reader = answer.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.byteLength > length) throw new Error(`the server sent more than the ${length} bytes of the file`);
      onBytes(value);
      at += value.byteLength;
    }
    if (at !== length) throw new Error(`the server sent ${at} of ${length} bytes`);
  };

  const fromCache = (begin, end) => {
    const hit = cached.find((c) => c.bytes && begin >= c.begin && end <= c.begin + c.bytes.byteLength);
    return hit ? hit.bytes.slice(begin - hit.begin, end - hit.begin) : null;
  };
  return {
    length,
    follow,
    async read(begin, end) {
      if (!(Number.isSafeInteger(begin) && Number.isSafeInteger(end) && begin >= 0 && begin < end && end <= length)) {
        throw new RangeError(`bad range ${begin}-${end} of ${length} bytes`);
      }
      let bytes = fromCache(begin, end);
      if (!bytes && begin < chunkSize) {
        const start = await head;
        if (start && !cached.includes(start)) cached.push(start);
        bytes = fromCache(begin, end);
      }
      if (bytes) return bytes;
      const answer = await get(`bytes=${begin}-${end - 1}`);
      const answerSpan = answer.status === 206 ? parseContentRange(answer.headers.get('Content-Range')) : null;
      if (!answerSpan || answerSpan.begin !== begin || answerSpan.end !== end || answerSpan.length !== length) {
        throw new Error(`the server answered ${answer.status} for bytes ${begin}-${end - 1}`);
      }
      const body = await bytesOf(answer);
      if (body.byteLength !== end - begin) throw new Error(`the server sent ${body.byteLength} bytes for ${end - begin}`);
      return body;
    },
  };
}
