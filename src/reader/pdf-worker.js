// One pdf.js worker for every book the reader opens. The document's head
// starts it (`vlPdfWorkerReady`) before the rest of the page has loaded, so
// its 1.4 MB are fetched and compiled while the scripts load and the boot
// waits; pdf.js would otherwise start a fresh worker for every document once
// it is asked to open one. Handed to pdf.js as `worker`, it outlives every
// document (destroying a loading task destroys only a worker pdf.js made).

const READY_WAIT_MS = 10_000;
let shared = null;

/**
 * The shared worker, once the early one has answered; pdf.js's own worker
 * (with its fallbacks) when there is no early one or it failed to load.
 * @returns {Promise<object|null>} a pdf.js `PDFWorker`, or null to let pdf.js choose
 */
export async function sharedPdfWorker(lib, win = globalThis.window) {
  if (shared && !shared.destroyed) return shared;
  const early = await withTimeout(win.vlPdfWorkerReady, READY_WAIT_MS);
  if (shared && !shared.destroyed) return shared; // made while this call waited
  try {
    shared = early ? lib.PDFWorker.fromPort({ port: early }) : new lib.PDFWorker();
  } catch (error) {
    console.warn('vlereader: the PDF worker could not be shared, each book starts its own:', error);
    shared = null;
  }
  return shared;
}

function withTimeout(promise, ms) {
  if (!promise) return Promise.resolve(null);
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), ms))]).catch(() => null);
}
