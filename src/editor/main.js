// The editor bundle (/editor.js): the rich-text engine and the article
// document's own extensions, loaded by the writer the first time it opens.
import { Editor } from '@tiptap/core';

import { getLangAttributes } from '../app/articles/article-language.js';
import { getEditorExtensions } from './extensions.js';
import { convertEditorJsToTiptap } from './older-format.js';

window.__SafharEditor = Object.freeze({ Editor, getEditorExtensions, convertEditorJsToTiptap, getLangAttributes });
