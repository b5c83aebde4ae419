// A run of text drawn at another size than its block's.
import { Mark } from '@tiptap/core';

export const FontSizeMark = Mark.create({
  name: 'fontSizeMark',

  addAttributes() {
    return {
      size: { default: '1rem', parseHTML: (element) => element.style.fontSize || '1rem', renderHTML: () => ({}) },
    };
  },

  parseHTML() {
    return [{ tag: 'span', consuming: false, getAttrs: (element) => (element.style.fontSize ? null : false) }];
  },

  renderHTML({ mark }) {
    return ['span', { style: `font-size: ${mark.attrs.size}` }, 0];
  },
});
