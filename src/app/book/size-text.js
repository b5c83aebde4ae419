// A byte count as the book page and the volume picker show it.
const MB = 1048576;

/** "" for none, "12.3 MB" from one megabyte up, else whole kilobytes (at least 1). */
export function sizeText(bytes) {
  const n = Number.parseInt(bytes, 10);
  if (!Number.isFinite(n) || n <= 0) return '';
  if (n >= MB) return `${(n / MB).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}
