// /vlereader/js/early-book.js: loaded from the document's head, without
// waiting for the rest, to start downloading a book named by its address.
import { startEarlyBook } from '../early-book.js';

startEarlyBook(window);
