// The language, direction and alignment every block of an article carries,
// added to a block type's own attributes (a heading keeps its level, an
// ordered list its start number). The language decides the font class.
import { getLangAttributes } from '../app/articles/article-language.js';

const ALIGNMENTS = new Set(['left', 'center', 'right', 'justify']);

export const blockAttributes = {
  lang: {
    default: 'ar',
    parseHTML: (element) => element.getAttribute('lang') || 'ar',
    renderHTML: (attributes) => getLangAttributes(attributes.lang),
  },
  dir: {
    default: null,
    parseHTML: (element) => element.getAttribute('dir') || null,
    renderHTML: (attributes) => (attributes.dir && attributes.dir !== 'auto' ? { dir: attributes.dir } : {}),
  },
  textAlign: {
    default: null,
    parseHTML: (element) => (ALIGNMENTS.has(element.style.textAlign) ? element.style.textAlign : null),
    renderHTML: (attributes) => (attributes.textAlign ? { style: `text-align: ${attributes.textAlign}` } : {}),
  },
};

/** `extension` with the block attributes added to the ones it already has. */
export function withBlockAttributes(extension) {
  return extension.extend({
    addAttributes() {
      return { ...this.parent?.(), ...blockAttributes };
    },
  });
}
