// The writer's extension set, in the order the schema is built from.
import StarterKit from '@tiptap/starter-kit';
import Paragraph from '@tiptap/extension-paragraph';
import Heading from '@tiptap/extension-heading';
import Blockquote from '@tiptap/extension-blockquote';
import { BulletList, OrderedList, ListItem } from '@tiptap/extension-list';
import Underline from '@tiptap/extension-underline';
import Link from '@tiptap/extension-link';
import Placeholder from '@tiptap/extension-placeholder';

import { withBlockAttributes } from './block-attributes.js';
import { LanguageMark } from './language-mark.js';
import { FontSizeMark } from './font-size-mark.js';
import { FootnoteMark } from './footnote-mark.js';

function placeholderFor({ node }) {
  if (node.type.name === 'heading') return 'Heading...';
  if (node.type.name === 'blockquote') return 'Enter quote...';
  return 'Start writing...';
}

/** A new array of the configured extensions (each editor needs its own). */
export function getEditorExtensions() {
  return [
    // The block types and marks configured below are switched off here.
    StarterKit.configure({
      paragraph: false,
      heading: false,
      blockquote: false,
      bulletList: false,
      orderedList: false,
      listItem: false,
      underline: false,
      link: false,
    }),
    withBlockAttributes(Paragraph),
    withBlockAttributes(Heading).configure({ levels: [2, 3] }),
    withBlockAttributes(Blockquote),
    withBlockAttributes(BulletList),
    withBlockAttributes(OrderedList),
    withBlockAttributes(ListItem),
    Underline,
    Link.configure({ openOnClick: false, HTMLAttributes: { class: 'article-link' } }),
    Placeholder.configure({ placeholder: placeholderFor, includeChildren: true }),
    LanguageMark,
    FontSizeMark,
    FootnoteMark,
  ];
}
