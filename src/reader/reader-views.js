// The viewer's loading and error views. Messages are put in as text: a PDF's
// metadata or an error message must never be read as markup.

export const READ_FAILED_MESSAGE = 'تعذّر فتح الكتاب · Could not open this book';

/**
 * How long an opening runs before its placeholders pulse. Until then they
 * stand still: the pulse repaints three page-sized boxes every frame, which
 * on a small machine is taken from the parsing and drawing it waits for.
 */
export const PULSE_DELAY_MS = 1000;

export function showLoadingView(container, { setTimer = (fn, ms) => setTimeout(fn, ms) } = {}) {
  const doc = container.ownerDocument;
  const skeleton = doc.createElement('div');
  skeleton.className = 'vl-skeleton';
  for (let i = 0; i < 3; i++) {
    const page = doc.createElement('div');
    page.className = 'vl-skeleton-page';
    skeleton.append(page);
  }
  container.append(skeleton);
  setTimer(() => { if (skeleton.isConnected) skeleton.classList.add('vl-skeleton-pulsing'); }, PULSE_DELAY_MS);
  return skeleton;
}

/** Replaces the viewer's content with the error column; returns it. */
export function showErrorView(container, message, { reload = () => globalThis.location.reload() } = {}) {
  const doc = container.ownerDocument;
  container.replaceChildren();
  const box = doc.createElement('div');
  box.className = 'vl-error';
  box.setAttribute('role', 'alert');
  const heading = doc.createElement('h2');
  heading.className = 'vl-error-title';
  heading.textContent = 'خطأ في تحميل الملف';
  const text = doc.createElement('p');
  text.className = 'vl-error-message';
  text.textContent = String(message ?? '').slice(0, 200);
  const retry = doc.createElement('button');
  retry.type = 'button';
  retry.className = 'vl-error-retry';
  retry.textContent = 'إعادة المحاولة';
  retry.addEventListener('click', () => reload());
  box.append(heading, text, retry);
  container.append(box);
  return box;
}

/** The 3 px bar under the tab strip: fades out at 0 and 100. */
export function setProgress(bar, pct) {
  if (!bar) return;
  const value = Math.max(0, Math.min(100, Number(pct) || 0));
  bar.style.width = `${value}%`;
  bar.classList.toggle('vl-progress-done', value === 0 || value === 100);
}
