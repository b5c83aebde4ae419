// A footnote anchored on the text it comments. The id is the footnote's
// identity; the number is only a display hint (the writer renumbers on every
// change and the article reader numbers again by first appearance). The
// "[n]" in front of the marked text is drawn by the writer's style sheet
// from the `number` attribute.
import { Mark, mergeAttributes } from '@tiptap/core';

export const FootnoteMark = Mark.create({
  name: 'footnoteMark',
  inclusive: false,

  addAttributes() {
    return {
      id: {
        default: null,
        parseHTML: (element) => element.getAttribute('id') || null,
        renderHTML: (attributes) => (attributes.id ? { id: attributes.id } : {}),
      },
      number: {
        default: 1,
        parseHTML: (element) => Number.parseInt(element.getAttribute('number'), 10) || 1,
        renderHTML: (attributes) => ({ number: String(attributes.number) }),
      },
      text: {
        default: '',
        parseHTML: (element) => element.getAttribute('text') || '',
        renderHTML: (attributes) => ({ text: attributes.text, title: attributes.text || 'Footnote' }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'sup[data-footnote]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['sup', mergeAttributes({ 'data-footnote': '', class: 'footnote-marker' }, HTMLAttributes), 0];
  },
});
