// Last-resort ranking when neither the server nor the device's catalogue can
// answer: scores an already fetched list of books against the query.
import { normalizeSearchText } from '../../shared/search-normalize.js';

export function levenshtein(a, b) {
  if (a === b) return 0;
  if (!a.length) return b.length;
  if (!b.length) return a.length;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      current[j] = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost);
    }
    previous = current;
  }
  return previous[b.length];
}

function norm(value) {
  return normalizeSearchText(value === undefined || value === null ? '' : String(value)).toLowerCase();
}

const FUZZY_POINTS = [10, 8, 3];

function scoreBook(book, tokens) {
  const title = norm(book.title);
  const author = norm(book.author);
  const category = norm(book.category);
  const extract = norm(book.raw_text_extract);
  const tags = Array.isArray(book.tags) ? book.tags.map(norm) : [];
  const titleWords = title.split(/[\s\-_]+/).filter(Boolean);
  let score = 0;
  for (const token of tokens) {
    if (title === token) score += 100;
    if (author === token) score += 80;
    if (title.includes(token)) score += 40;
    if (author.includes(token)) score += 30;
    if (category.includes(token)) score += 20;
    for (const tag of tags) {
      if (tag === token) score += 25;
      else if (tag.includes(token)) score += 10;
    }
    if (extract.includes(token)) score += 5;
    if (token.length > 2) {
      for (const word of titleWords) {
        if (word === token) score += 15;
        else if (word.includes(token)) score += 5;
      }
    }
    if (token.length > 3) {
      for (const word of titleWords) {
        const distance = levenshtein(word, token);
        if (distance < FUZZY_POINTS.length) score += FUZZY_POINTS[distance];
      }
    }
  }
  return score;
}

/** Books that score above 0, best first; equal scores keep the list order. */
export function scoreBooks(books, query) {
  const list = Array.isArray(books) ? books : [];
  const tokens = norm(query).trim().split(/\s+/).filter(Boolean);
  if (tokens.length === 0) return list.slice();
  return list
    .map((book, order) => ({ book, order, score: scoreBook(book, tokens) }))
    .filter((item) => item.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .map((item) => item.book);
}
