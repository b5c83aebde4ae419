// A run of text in another language than its block: an Urdu phrase in an
// Arabic paragraph gets its own font class.
import { Mark } from '@tiptap/core';
import { getLangAttributes } from '../app/articles/article-language.js';

export const LanguageMark = Mark.create({
  name: 'languageMark',

  addAttributes() {
    return {
      lang: { default: 'ar', parseHTML: (element) => element.getAttribute('lang') || 'ar', renderHTML: () => ({}) },
    };
  },

  // Not consuming: a span with a language and a font size carries both marks.
  parseHTML() {
    return [{ tag: 'span[lang]', consuming: false }];
  },

  renderHTML({ mark }) {
    return ['span', getLangAttributes(mark.attrs.lang), 0];
  },
});
