// The icon library as served: Lucide's own `createIcons`, bundled with only the
// icons the application names. The full UMD build is 400 KB of script that the
// window's JavaScript engine parses before the first paint (about 190 ms on a
// cold start); the application uses a few dozen of its 1,700 icons.
//
// An icon is "named" when its kebab-case name appears as a quoted string in
// the page's sources or markup (`data-lucide="book-open"`, `icon: 'sun'`,
// `dataset.lucide = 'check'`), so new code needs no list to maintain. Quoted
// words that happen to be icon names too ('list', 'check') only add a few
// hundred bytes each. A name assembled at run time from pieces is not seen:
// Lucide then warns "icon name was not found", which the browser tests fail on.
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';

const SOURCE_EXTENSIONS = new Set(['.js', '.mjs', '.html']);
const QUOTED_NAME = /["'`]([a-z][a-z0-9]*(?:-[a-z0-9]+)*)["'`]/g;

export const toPascalCase = (name) => name.replace(/(^|-)([a-z0-9])/g, (_, __, c) => c.toUpperCase());

function* sourceFiles(dir) {
  if (!fs.existsSync(dir)) return;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* sourceFiles(file);
    else if (SOURCE_EXTENSIONS.has(path.extname(entry.name))) yield file;
  }
}

/** Every quoted kebab-case word in the given texts. */
export function quotedNames(texts) {
  const names = new Set();
  for (const text of texts) for (const m of text.matchAll(QUOTED_NAME)) names.add(m[1]);
  return names;
}

/**
 * The export names (PascalCase, aliases included) of the icons that the
 * sources under `roots` name, given the set of names the library exports.
 */
export function usedIcons(roots, exportedNames) {
  const texts = [];
  for (const root of roots) for (const file of sourceFiles(root)) texts.push(fs.readFileSync(file, 'utf8'));
  const used = [];
  for (const name of quotedNames(texts)) {
    const exportName = toPascalCase(name);
    if (exportedNames.has(exportName)) used.push(exportName);
  }
  return used.sort();
}

/** Writes the subset build to `outFile` as a classic script defining `window.lucide`. */
export async function writeIconLibrary({ lucideDir, roots, outFile }) {
  const esm = path.join(lucideDir, 'dist/esm/lucide.mjs');
  const exported = new Set();
  for (const m of fs.readFileSync(esm, 'utf8').matchAll(/default as (\w+)/g)) exported.add(m[1]);
  const icons = usedIcons(roots, exported);
  // Same global shape as the UMD build: createIcons, createElement, icons, and each icon by name.
  const entry = `import { createIcons, createElement, ${icons.join(', ')} } from ${JSON.stringify(esm)};\n`
    + `const icons = { ${icons.join(', ')} };\n`
    + 'globalThis.lucide = Object.assign({ createIcons, createElement, icons }, icons);\n';
  await build({
    stdin: { contents: entry, resolveDir: lucideDir, loader: 'js' },
    outfile: outFile,
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    minify: true,
    legalComments: 'eof',
    logLevel: 'warning',
  });
  return icons;
}
