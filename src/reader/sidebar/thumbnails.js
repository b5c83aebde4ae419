// The pages pane: one item per page, each drawn the first time it comes near
// view, at its laid-out width times the device pixel ratio. A drawn thumbnail
// is kept as a compressed image, not a canvas, so scrolling through a book of
// hundreds of pages holds kilobytes per page rather than its pixels.

const NEAR_VIEW = '400px';
const FALLBACK_WIDTH = 150;

/**
 * @param {HTMLElement} grid the thumbnail container
 * @param {{numPages: number, getPage: Function}} pdfDoc
 * @param {{doc?: Document, win?: Window, root?: Element|null, onPick: (page: number) => void}} env
 * @returns {{disconnect(): void, highlight(page: number): void, drawn: Set<number>}}
 */
export function buildThumbnails(grid, pdfDoc, { doc = globalThis.document, win = globalThis.window, root = null, onPick }) {
  grid.replaceChildren();
  const items = [];
  const drawn = new Set();
  let stopped = false;
  let chain = Promise.resolve();
  const observer = new win.IntersectionObserver((records) => {
    for (const record of records) {
      if (!record.isIntersecting) continue;
      const item = record.target;
      observer.unobserve(item);
      const page = Number(item.dataset.page);
      chain = chain.then(() => (stopped ? undefined : drawThumbnail(item, page)));
    }
  }, { root, rootMargin: `${NEAR_VIEW} 0px` });

  const drawThumbnail = async (item, pageNumber) => {
    try {
      const page = await pdfDoc.getPage(pageNumber);
      if (stopped) return;
      const dpr = win.devicePixelRatio || 1;
      const width = (item.clientWidth || FALLBACK_WIDTH) * dpr;
      const scale = width / page.getViewport({ scale: 1 }).width;
      const viewport = page.getViewport({ scale });
      const canvas = doc.createElement('canvas');
      canvas.setAttribute('dir', 'ltr');
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      item.insertBefore(canvas, item.firstChild);
      await page.render({ canvasContext: canvas.getContext('2d', { alpha: false }), viewport }).promise;
      drawn.add(pageNumber);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.85));
      if (stopped || !blob) return;
      const img = doc.createElement('img');
      img.alt = '';
      img.className = 'vl-thumb-image';
      img.src = win.URL.createObjectURL(blob);
      await img.decode().catch(() => {});
      canvas.replaceWith(img);
      canvas.width = 0;
      canvas.height = 0;
    } catch (error) {
      // A thumbnail that fails stays blank and is not retried.
      if (!stopped) console.warn(`vlereader: thumbnail of page ${pageNumber} could not be drawn:`, error);
    }
  };

  const fragment = doc.createDocumentFragment();
  for (let n = 1; n <= pdfDoc.numPages; n++) {
    const item = doc.createElement('button');
    item.type = 'button';
    item.className = 'vl-thumb-item';
    item.dataset.page = String(n);
    const label = doc.createElement('span');
    label.className = 'vl-thumb-label';
    label.textContent = String(n);
    item.append(label);
    item.addEventListener('click', () => onPick(n));
    items.push(item);
    fragment.append(item);
  }
  grid.append(fragment);
  for (const item of items) observer.observe(item);

  return {
    drawn,
    disconnect() {
      stopped = true;
      observer.disconnect();
      for (const img of grid.querySelectorAll('img.vl-thumb-image')) win.URL.revokeObjectURL(img.src);
    },
    highlight(page) {
      for (const item of grid.querySelectorAll('.vl-thumb-item.active')) item.classList.remove('active');
      const current = items[page - 1];
      current?.classList.add('active');
      return current ?? null;
    },
  };
}
