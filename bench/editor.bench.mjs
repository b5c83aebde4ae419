#!/usr/bin/env node
// Typing in the article writer, in Chromium through the host's browser mode
// (no library server: a new article needs none until it is saved).
//
//   node bench/editor.bench.mjs [--words 20000] [--keys 300]
//
// Opens the writer on a new article, fills it with `--words` words of mixed
// Arabic, Urdu and English paragraphs (footnotes and marks among them), puts
// the cursor in the middle, and types `--keys` characters one by one through
// the editor's own input path (a transaction per key, the writer's update
// handlers, then the style and layout the next frame needs, forced at once).
// Prints median and p95 per keystroke next to the same measure in a
// one-paragraph article in the same run (the floor: what a keystroke costs
// with nothing else in the document).
// Needs the built host (bin/build).
import { startStack } from '../tests/e2e/harness.mjs';
import { numberOption, percentile } from './bench-support.mjs';

const WORDS = numberOption('words', 20000);
const KEYS = numberOption('keys', 300);

function articleOf(words) {
  const vocab = {
    ar: ['العلم', 'نور', 'والكتاب', 'صديق', 'في', 'كل', 'زمان', 'ومكان'],
    ur: ['علم', 'روشنی', 'ہے', 'اور', 'کتاب', 'بہترین', 'دوست', 'ہے'],
    en: ['knowledge', 'is', 'light', 'and', 'the', 'book', 'a', 'friend'],
  };
  const content = [];
  let n = 0;
  for (let p = 0; n < words; p += 1) {
    const lang = ['ar', 'ur', 'en'][p % 3];
    const text = Array.from({ length: 60 }, (_, i) => vocab[lang][(p + i) % 8]).join(' ');
    n += 60;
    const marks = p % 5 === 0 ? [{ type: 'footnoteMark', attrs: { id: `fn-${p}`, number: p / 5 + 1, text: '' } }] : undefined;
    content.push({ type: p % 12 === 0 ? 'heading' : 'paragraph', attrs: { lang, ...(p % 12 === 0 ? { level: 2 } : {}) },
      content: [{ type: 'text', text: `${text} ` }, { type: 'text', text: 'مثال', ...(marks ? { marks } : { marks: [{ type: 'bold' }] }) }] });
  }
  return { type: 'doc', content };
}

async function typeInto(page, doc, keys) {
  return page.evaluate(async ({ doc: content, keys: count }) => {
    window.AppState.currentUser = window.AppState.currentUser || { user_id: 1, display_name: 'Bench' };
    await window.hideArticleWriter(undefined, { force: true, stay: true });
    await window.showArticleWriter();
    const dom = document.querySelector('#tiptap-container .ProseMirror');
    const editor = dom.editor;
    editor.commands.setContent(content);
    const middle = Math.floor(editor.state.doc.content.size / 2);
    editor.commands.setTextSelection(middle);
    await new Promise((r) => requestAnimationFrame(() => r()));
    const times = [];
    for (let i = 0; i < count; i += 1) {
      const started = performance.now();
      editor.view.dispatch(editor.state.tr.insertText('ب'));
      void dom.getBoundingClientRect().height;  // the style and layout of the next frame
      times.push(performance.now() - started);
      if (i % 20 === 0) await new Promise((r) => setTimeout(r, 0));
    }
    return { times, words: editor.getText().split(/\s+/).length };
  }, { doc, keys });
}

const stack = await startStack({ server: false });
try {
  const page = await stack.newPage('/?route=%2Farticles');
  await page.waitForFunction(() => window.__safharInitDone === true, null, { timeout: 30000 });
  await page.evaluate(() => window.loadEditorBundle());
  const floor = await typeInto(page, articleOf(60), KEYS);
  const big = await typeInto(page, articleOf(WORDS), KEYS);
  const row = (label, r) => `${label.padEnd(34)} median ${percentile(r.times, 50).toFixed(2).padStart(7)} ms   p95 ${percentile(r.times, 95).toFixed(2).padStart(7)} ms   (${r.words} words)`;
  console.log(row('floor: one-paragraph article', floor));
  console.log(row(`${WORDS}-word article`, big));
  console.log(`ratio p95: ${(percentile(big.times, 95) / percentile(floor.times, 95)).toFixed(2)}x the floor`);
} finally {
  await stack.stop();
}
