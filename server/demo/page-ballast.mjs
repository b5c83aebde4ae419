// Weight for the long demo book: every page carries a picture of noise that
// no compressor can shrink, so the book is over 30 MB, as scanned
// books are, and a reader that opens one page of a saved copy can be seen to
// read only a small part of the file. The picture is in the page's resources,
// not drawn, so the page looks and reads as printed. A fixed seed makes the
// same bytes on every build.
import { PDFName } from 'pdf-lib';

const SIDE = 256; // 256 × 256 grey samples: 64 KiB a page, 32 MiB for the 506-page book

/** xorshift32: enough to defeat compression, the same on every run. */
function noise(length, seed) {
  const bytes = new Uint8Array(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

/** Adds one uncompressed picture of noise to the resources of every page of `doc` (a pdf-lib document). */
export function addPageBallast(doc) {
  // Registered from the last page to the first: the writer puts them in that
  // order, so page 1's lies at the end, beside the cross-reference data a
  // reader reads first anyway.
  const pages = doc.getPages();
  for (let i = pages.length - 1; i >= 0; i--) {
    const image = doc.context.stream(noise(SIDE * SIDE, 0x9e3779b9 ^ (i + 1)), {
      Type: 'XObject', Subtype: 'Image', Width: SIDE, Height: SIDE, ColorSpace: 'DeviceGray', BitsPerComponent: 8,
    });
    pages[i].node.setXObject(PDFName.of('Ballast'), doc.context.register(image));
  }
}
