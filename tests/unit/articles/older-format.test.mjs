// An article stored in the older block format, converted to the current
// format (as the writer does when it opens one) and saved again, reads as it
// did: the same texts, in the same order, each with its block's language.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { renderArticleBody } from '../../../src/app/articles/article-render.js';
import { convertEditorJsToTiptap } from '../../../src/editor/older-format.js';
import { miniDocument } from './mini-dom.mjs';

// Older texts here hold no markup (the older renderer shows markup as text),
// so a text node is all the parser needs to give.
const plainText = (text) => ({ body: { childNodes: [{ nodeType: 3, data: text }] } });

/** Every run of text with the language of the element that holds it. */
function runs(node, lang = '', out = []) {
  if (node.text !== undefined) {
    if (node.text) out.push(`${lang}:${node.text.replace(/^— /, '')}`);
    return out;
  }
  const own = node.attrs?.find(([name]) => name === 'lang')?.[1] || lang;
  for (const child of node.children || []) runs(child, own, out);
  return out;
}

test('an older article reads the same once converted to the current format', () => {
  const older = { blocks: [
    { type: 'header', data: { level: 2, text: 'المقدمة' } },
    { type: 'paragraph', data: { text: 'یہ اردو ہے', lang: 'ur' } },
    { type: 'quote', data: { text: 'Knowledge is light', caption: 'A proverb', lang: 'en' } },
    { type: 'list', data: { style: 'ordered', items: ['الأول', 'الثاني'] } },
    { type: 'list', data: { style: 'unordered', items: ['ایک'], lang: 'ur' } },
    { type: 'delimiter', data: {} },
    { type: 'paragraph', data: { text: 'The end', lang: 'en' } },
  ] };
  const render = (body) => renderArticleBody(body, { doc: miniDocument, base: 'safhar-app://app/' });
  const converted = JSON.stringify(convertEditorJsToTiptap(older, plainText));
  const before = runs(render(older));
  assert.equal(before.length, 8);
  assert.deepEqual(runs(render(converted)), before);
  const tags = (fragment) => fragment.children.map((c) => c.tag);
  assert.deepEqual(tags(render(converted)), ['h2', 'p', 'blockquote', 'p', 'ol', 'ul', 'hr', 'p']);
});
