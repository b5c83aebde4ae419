// Feeds pdf.js byte ranges of a book: a saved one from the native book store,
// or one on a server read by HTTP ranges.
// pdf.js never retries a range, so a failed read must end the open itself,
// or the reader would wait forever.

/**
 * The ranges pdf.js reads before anything else, one after the other: the
 * first chunk (the header) and the last (the trailer and cross-reference
 * table that point at everything else). Chunks are aligned to `chunkSize`.
 */
export function openingRanges(length, chunkSize) {
  if (!(length > 0) || !(chunkSize > 0)) return [];
  const ranges = [[0, Math.min(chunkSize, length)]];
  const last = Math.floor((length - 1) / chunkSize) * chunkSize;
  if (last > 0) ranges.push([last, length]);
  return ranges;
}

/**
 * `range` with its opening ranges already being read, now; each of those reads
 * is handed out once, other reads pass through. Started early (before the
 * reader knows it will open the book), the first reads overlap what comes
 * before the open.
 */
export function withOpeningReads(range, chunkSize) {
  const pending = new Map();
  for (const [begin, end] of openingRanges(range.length, chunkSize)) {
    const read = Promise.resolve().then(() => range.read(begin, end));
    read.catch(() => {}); // reported when asked for; never asked, never reported
    pending.set(`${begin}-${end}`, read);
  }
  return {
    length: range.length,
    read(begin, end) {
      const key = `${begin}-${end}`;
      const early = pending.get(key);
      if (!early) return range.read(begin, end);
      pending.delete(key);
      return early;
    },
  };
}

/**
 * @param {object} pdfjsLib
 * @param {{length: number, read(begin: number, end: number): Promise<Uint8Array>,
 *   follow?: (onBytes: (bytes: Uint8Array) => void, signal: AbortSignal) => Promise<void>}} source
 * @param {(error: Error) => void} onReadFailed
 * @param {{chunkSize?: number}} [options] the open's range chunk size: the
 *   opening ranges are then read at once, together, while pdf.js's worker
 *   sets the document up, instead of one round trip after the other later.
 */
export function createRangeTransport(pdfjsLib, source, onReadFailed, { chunkSize } = {}) {
  const transport = new pdfjsLib.PDFDataRangeTransport(source.length, null);
  const opened = withOpeningReads(source, chunkSize);
  const read = (begin, end) => Promise.resolve().then(() => opened.read(begin, end));
  let failed = false;
  transport.requestDataRange = (begin, end) => {
    if (failed) return;
    read(begin, end)
      .then((bytes) => {
        if (!failed) transport.onDataRange(begin, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
      })
      .catch((error) => {
        if (failed) return;
        failed = true;
        console.error('vlereader: reading the book failed:', error);
        onReadFailed(error instanceof Error ? error : new Error(String(error)));
      });
  };
  if (source.follow) transport.followWhole = () => followWhole(transport, source);
  return transport;
}

/**
 * A source that can hand over the whole file in order (a server book) feeds
 * it to pdf.js as a progressive download beside the ranges pdf.js asks for,
 * as pdf.js's own loader does; the transport's `followWhole()` starts it.
 * pdf.js reads no more ranges for what has come that way. If the download
 * stops, the ranges still bring what is needed.
 */
function followWhole(transport, source) {
  const stop = new AbortController();
  const abort = transport.abort.bind(transport);
  transport.abort = () => { stop.abort(); abort(); };
  source.follow((bytes) => { if (!stop.signal.aborted) transport.onDataProgressiveRead(bytes); }, stop.signal)
    .then(() => { if (!stop.signal.aborted) transport.onDataProgressiveDone(); })
    .catch((error) => { if (!stop.signal.aborted) console.warn('vlereader: the book\'s background download stopped:', error); });
}
