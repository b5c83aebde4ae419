#!/usr/bin/env node
// Builds the page into dist/shell: bundles the ES-module sources into the
// classic scripts the entry documents load, copies the static files and the
// vendored libraries, and generates the files that are derived at build time.
//
// Options (also read from the environment, so CMake and the shell scripts can
// pass the same values to the host and the page):
//   --server-origin URL   SAFHAR_SERVER_ORIGIN   default http://127.0.0.1:8787
//   --cdn-origin URL      SAFHAR_CDN_ORIGIN      default = server origin
//   --out DIR             default dist/shell
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { escapeNonAscii } from './ascii-script.mjs';
import { writeIconLibrary } from './icon-subset.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const APP_VERSION = '1.0.2';

function option(name, envName, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i > 0 && process.argv[i + 1]) return process.argv[i + 1];
  return process.env[envName] || fallback;
}

function normaliseOrigin(value, label) {
  let url;
  try { url = new URL(value); } catch { throw new Error(`${label} is not a URL: ${value}`); }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`${label} must be http(s): ${value}`);
  return url.origin;
}

const serverOrigin = normaliseOrigin(option('server-origin', 'SAFHAR_SERVER_ORIGIN', 'http://127.0.0.1:8787'), 'server origin');
const cdnOrigin = normaliseOrigin(option('cdn-origin', 'SAFHAR_CDN_ORIGIN', serverOrigin), 'CDN origin');
const OUT = path.resolve(ROOT, option('out', 'SAFHAR_PAGE_OUT', 'dist/shell'));

function copyTree(from, to, filter = () => true) {
  if (!fs.existsSync(from)) return;
  fs.mkdirSync(to, { recursive: true });
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const src = path.join(from, entry.name);
    const dst = path.join(to, entry.name);
    if (entry.isDirectory()) copyTree(src, dst, filter);
    else if (filter(src)) fs.copyFileSync(src, dst);
  }
}

function copyFile(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

/** A vendored script, written as ASCII (see ascii-script.mjs). */
function copyScriptAsAscii(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.writeFileSync(to, escapeNonAscii(fs.readFileSync(from, 'utf8')));
}

function runNodeScript(script, args = []) {
  const file = path.join(ROOT, 'bin', script);
  if (!fs.existsSync(file)) return;
  const r = spawnSync(process.execPath, [file, ...args], { stdio: 'inherit', cwd: ROOT });
  if (r.status !== 0) throw new Error(`${script} failed with status ${r.status}`);
}

const defines = {
  __SAFHAR_SERVER_ORIGIN__: JSON.stringify(serverOrigin),
  __SAFHAR_CDN_ORIGIN__: JSON.stringify(cdnOrigin),
  __SAFHAR_PLATFORM__: JSON.stringify('desktop'),
  __SAFHAR_VERSION__: JSON.stringify(APP_VERSION),
};

// Entry points: ES-module sources bundled into classic scripts (IIFE).
// An entry whose source does not exist yet is skipped, so the page can grow
// one feature at a time.
const BUNDLES = [
  { entry: 'src/app/main.js', out: 'app.js' },
  { entry: 'src/editor/main.js', out: 'editor.js' },
  { entry: 'src/storage/opfs-storage-entry.js', out: 'opfs-storage.js' },
  { entry: 'src/storage/reader-storage-entry.js', out: 'vlereader/storage-manager.js' },
  // Writes the catalogue index's snapshot off the page's thread.
  { entry: 'src/storage/catalog-snapshot-worker.js', out: 'catalog-snapshot-worker.js' },
  // Fetches, parses and writes the catalogue's sync pages off the page's thread.
  { entry: 'src/storage/catalog-sync-worker.js', out: 'catalog-sync-worker.js' },
  // The reader page: one script per reader object, loaded in this order;
  // stateful objects are shared through their global names.
  ...['early-book', 'core', 'l10n', 'toc-extractor', 'renderer', 'sidebar', 'annotations', 'toolbar', 'library', 'tabs', 'features', 'ui'].map((name) => ({ entry: `src/reader/entries/${name}.js`, out: `vlereader/js/${name}.js` })),
];

async function main() {
  const started = Date.now();
  fs.rmSync(OUT, { recursive: true, force: true });
  fs.mkdirSync(OUT, { recursive: true });

  copyTree(path.join(ROOT, 'public'), OUT);

  const nm = path.join(ROOT, 'node_modules');
  copyScriptAsAscii(path.join(nm, 'pdfjs-dist/build/pdf.min.mjs'), path.join(OUT, 'pdfjs/pdf.min.mjs'));
  copyScriptAsAscii(path.join(nm, 'pdfjs-dist/build/pdf.worker.min.mjs'), path.join(OUT, 'pdfjs/pdf.worker.min.mjs'));
  copyTree(path.join(nm, 'pdfjs-dist/cmaps'), path.join(OUT, 'pdfjs-cmaps'));
  copyTree(path.join(nm, 'pdfjs-dist/standard_fonts'), path.join(OUT, 'pdfjs-standard-fonts'));
  const icons = await writeIconLibrary({
    lucideDir: path.join(nm, 'lucide'),
    roots: [path.join(ROOT, 'public'), path.join(ROOT, 'src')],
    outFile: path.join(OUT, 'vendor/lucide.min.js'),
  });

  await Promise.all(BUNDLES.filter((b) => fs.existsSync(path.join(ROOT, b.entry))).map((b) => build({
    entryPoints: [path.join(ROOT, b.entry)],
    outfile: path.join(OUT, b.out),
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    minify: process.env.SAFHAR_MINIFY !== '0',
    sourcemap: false,
    legalComments: 'none',
    define: defines,
    external: ['/pdfjs/*'],
    logLevel: 'warning',
  })));

  // The icon group, rendered from the application's SVG master.
  const appIcons = spawnSync(path.join(ROOT, 'bin', 'render-icons'), ['page', OUT], { stdio: 'inherit', cwd: ROOT });
  if (appIcons.status !== 0) throw new Error(`render-icons failed with status ${appIcons.status}`);

  // Generated files: the local font sheet and the boot translation script.
  runNodeScript('vendor-fonts', ['--out', OUT]);
  runNodeScript('build-i18n-boot', ['--out', OUT]);

  // The icon library is loaded with a subresource-integrity hash of the file as served.
  const lucide = fs.readFileSync(path.join(OUT, 'vendor/lucide.min.js'));
  const integrity = 'sha384-' + createHash('sha384').update(lucide).digest('base64');
  for (const doc of ['index.html', 'vlereader/index.html']) {
    const file = path.join(OUT, doc);
    if (!fs.existsSync(file)) continue;
    const html = fs.readFileSync(file, 'utf8').replaceAll('__LUCIDE_INTEGRITY__', integrity);
    fs.writeFileSync(file, html);
  }

  fs.writeFileSync(path.join(ROOT, 'dist/build-config.json'), JSON.stringify({ serverOrigin, cdnOrigin, version: APP_VERSION }, null, 2) + '\n');
  console.log(`page built into ${path.relative(ROOT, OUT)} in ${Date.now() - started} ms (${icons.length} icons; server ${serverOrigin}, CDN ${cdnOrigin})`);
}

main().catch((err) => { console.error(err.message || err); process.exit(1); });
