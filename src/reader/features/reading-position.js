// Where a shown book resumes: the page its tab or address asks for, else the
// page stored when it was last read.

/**
 * @param {{contextPage: number|null, addressPage: number, storedPage: number|null, totalPages: number}} p
 * @returns {{page: number, from: 'asked'|'stored'}|null} null when the book starts at page 1
 */
export function resumeTarget({ contextPage, addressPage, storedPage, totalPages }) {
  let page = null;
  let from = 'asked';
  if (contextPage > 1) page = contextPage;
  else if (addressPage > 0) page = addressPage;
  else { page = storedPage; from = 'stored'; }
  return Number.isInteger(page) && page > 1 && page <= totalPages ? { page, from } : null;
}
