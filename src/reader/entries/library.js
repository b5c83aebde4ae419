// /vlereader/js/library.js: the public library inside the reader.
import { ReaderLibrary } from '../library/library-browser.js';

window.Library = new ReaderLibrary({
  doc: document,
  RL: window.RL,
  openBook: (slug, title) => window.Tabs?.openLibraryBook(slug, title),
});
