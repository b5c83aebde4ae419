// Feeds pdf.js byte ranges of a saved book from the native book store.
// pdf.js never retries a range, so a failed read must end the open itself,
// or the reader would wait forever.

/**
 * @param {object} pdfjsLib
 * @param {{length: number, read(begin: number, end: number): Promise<Uint8Array>}} source
 * @param {(error: Error) => void} onReadFailed
 */
export function createRangeTransport(pdfjsLib, source, onReadFailed) {
  const transport = new pdfjsLib.PDFDataRangeTransport(source.length, null);
  let failed = false;
  transport.requestDataRange = (begin, end) => {
    if (failed) return;
    Promise.resolve()
      .then(() => source.read(begin, end))
      .then((bytes) => {
        if (!failed) transport.onDataRange(begin, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
      })
      .catch((error) => {
        if (failed) return;
        failed = true;
        console.error('vlereader: reading the saved book failed:', error);
        onReadFailed(error instanceof Error ? error : new Error(String(error)));
      });
  };
  return transport;
}
