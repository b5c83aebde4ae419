// Builds the demo library: PDF volumes (Chromium print-to-PDF with the
// bundled Arabic and Urdu fonts, so the text is shaped, its text layer
// repaired so that it reads as printed), cover images, a manifest that the
// server imports into var/demo, and printed-lines.json: the lines printed on
// the title page and the text of the first chapter page of every book, which
// tests compare with what a PDF reader extracts.
//
// usage: node server/demo/build-demo-library.mjs <server-binary> <out-dir>
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { PDFDocument } from 'pdf-lib';
import { bodyText, chapterTitles } from './demo-texts.mjs';
import { addPageBallast } from './page-ballast.mjs';
import { repairChromiumText } from './pdf-text-repair.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [serverBinary, outArg] = process.argv.slice(2);
const out = resolve(outArg ?? '.');
const catalogue = JSON.parse(readFileSync(join(here, 'catalogue.json'), 'utf8'));
const community = JSON.parse(readFileSync(join(here, 'community.json'), 'utf8'));

const fontDir = join(root, 'node_modules/@fontsource');
const font = (pkg, file) => pathToFileURL(join(fontDir, pkg, 'files', file)).href;
const fontFaces = `
@font-face{font-family:Naskh;font-weight:400;src:url(${font('noto-naskh-arabic', 'noto-naskh-arabic-arabic-400-normal.woff2')})}
@font-face{font-family:Naskh;font-weight:700;src:url(${font('noto-naskh-arabic', 'noto-naskh-arabic-arabic-700-normal.woff2')})}
@font-face{font-family:Nastaliq;font-weight:400;src:url(${font('noto-nastaliq-urdu', 'noto-nastaliq-urdu-arabic-400-normal.woff2')})}
@font-face{font-family:Nastaliq;font-weight:700;src:url(${font('noto-nastaliq-urdu', 'noto-nastaliq-urdu-arabic-700-normal.woff2')})}
@font-face{font-family:Inter;font-weight:400;src:url(${font('inter', 'inter-latin-400-normal.woff2')})}
@font-face{font-family:Inter;font-weight:700;src:url(${font('inter', 'inter-latin-700-normal.woff2')})}`;

const escapeHtml = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const authorsById = new Map(catalogue.authors.map((a) => [a.id, a]));

function scriptOf(work) {
  if (work.language === 'urdu') return { lang: 'ur', dir: 'rtl', family: 'Nastaliq, Naskh, serif', lineHeight: 2.3 };
  if (work.language === 'english') return { lang: 'en', dir: 'ltr', family: 'Inter, sans-serif', lineHeight: 1.6 };
  return { lang: 'ar', dir: 'rtl', family: 'Naskh, serif', lineHeight: 1.9 };
}

function volumeWordOf(work, volume) {
  const { lang } = scriptOf(work);
  return lang === 'en' ? `Volume ${volume}` : lang === 'ur' ? `جلد ${volume}` : `الجزء ${volume}`;
}

// What a reader must extract from the book: the title page line by line, and
// the first chapter page as one text (its paragraphs wrap where Chromium
// chooses).
// A book with a printed index also records its contents: the chapter titles
// with the pages the index names.
function printedText(work, volume, { chapters, printedIndex }) {
  const titles = chapterTitles(work, volume, chapters);
  return {
    rtl: scriptOf(work).dir === 'rtl',
    titlePage: [titleOf(work), authorName(work), volumeWordOf(work, volume)],
    chapterPage: { page: FIRST_CHAPTER_PAGE, text: [titles[0], ...bodyText(work, 0), String(FIRST_CHAPTER_PAGE)].join(' ') },
    ...(printedIndex ? { contents: titles.map((title, i) => ({ title, page: FIRST_CHAPTER_PAGE + i })) } : {}),
  };
}

function titleOf(work) {
  return work.language === 'english' ? work.title_latin : work.language === 'urdu' ? (work.title_urdu ?? work.title_arabic) : work.title_arabic;
}

function authorName(work) {
  const a = authorsById.get(work.author);
  return work.language === 'english' ? a.name_latin : work.language === 'urdu' ? (a.name_urdu ?? a.name_arabic) : a.name_arabic;
}

// One chapter per page, so the printed index can name true page numbers:
// page 1 is the title page, chapters follow, and the index (when printed)
// closes the book, where Arabic and Urdu books print their فهرس.
const FIRST_CHAPTER_PAGE = 2;

function bookHtml(work, volume, { chapters, printedIndex, longPages = 0 }) {
  const s = scriptOf(work);
  const titles = chapterTitles(work, volume, chapters);
  const first = FIRST_CHAPTER_PAGE;
  const indexWord = s.lang === 'en' ? 'Contents' : 'فهرس';
  const volumeWord = volumeWordOf(work, volume);
  const index = printedIndex
    ? `<section class="page"><h2 class="index-title">${indexWord}</h2><table class="index">${titles
        .map((t, i) => `<tr><td>${escapeHtml(t)}</td><td class="num">${first + i}</td></tr>`)
        .join('')}</table></section>`
    : '';
  const body = titles
    .map((t, i) => `<section class="page"><h2>${escapeHtml(t)}</h2>${bodyText(work, i)
      .map((p) => `<p>${escapeHtml(p)}</p>`).join('')}<div class="folio">${first + i}</div></section>`)
    .join('');
  const long = Array.from({ length: longPages }, (_, i) =>
    `<section class="page">${i % 25 === 0 ? `<h2>${escapeHtml(titles[(i / 25) % titles.length])} (${i / 25 + 1})</h2>` : ''}<p>${escapeHtml(bodyText(work, i)[0])}</p><div class="folio">${first + titles.length + i}</div></section>`).join('');
  return `<!doctype html><html lang="${s.lang}" dir="${s.dir}"><head><meta charset="utf-8">
<title>${escapeHtml(titleOf(work))} — ${volumeWord}</title><style>${fontFaces}
@page{size:A5;margin:18mm 16mm}
body{font-family:${s.family};font-size:13pt;line-height:${s.lineHeight};color:#111;margin:0}
.page{break-after:page}.page:last-child{break-after:auto}
.cover{text-align:center;padding-top:40mm}
.cover h1{font-size:24pt;margin:0 0 8mm}
.cover .author{font-size:15pt}.cover .vol{margin-top:12mm;font-size:13pt;color:#444}
h2{font-size:16pt;border-bottom:1px solid #999;padding-bottom:2mm}
table.index{width:100%;border-collapse:collapse}table.index td{padding:1.5mm 0;border-bottom:1px dotted #aaa}
td.num{text-align:end;width:15mm}.folio{margin-top:8mm;text-align:center;font-size:10pt;color:#555}
</style></head><body>
<section class="page cover"><h1>${escapeHtml(titleOf(work))}</h1><div class="author">${escapeHtml(authorName(work))}</div><div class="vol">${volumeWord}</div></section>
${body}${long}${index}</body></html>`;
}

function coverHtml(work, hue) {
  const s = scriptOf(work);
  return `<!doctype html><html lang="${s.lang}" dir="${s.dir}"><head><meta charset="utf-8"><style>${fontFaces}
html,body{margin:0;width:400px;height:600px}
body{display:flex;flex-direction:column;justify-content:center;align-items:center;text-align:center;
background:linear-gradient(160deg,hsl(${hue} 45% 28%),hsl(${(hue + 40) % 360} 40% 16%));color:#f5e9c8;font-family:${s.family}}
.frame{position:absolute;inset:22px;border:3px double #d9c48a;border-radius:6px}
h1{font-size:38px;line-height:1.5;margin:0 40px 24px}p{font-size:22px;margin:0 40px}
</style></head><body><div class="frame"></div><h1>${escapeHtml(titleOf(work))}</h1><p>${escapeHtml(authorName(work))}</p></body></html>`;
}

async function pageCount(bytes) {
  return (await PDFDocument.load(bytes, { ignoreEncryption: true })).getPageCount();
}

function printBook(page, outline) {
  return page.pdf({ preferCSSPageSize: true, printBackground: true, outline, tagged: outline });
}

// Chromium's PDF keeps the text of shaped Arabic only in /ActualText spans.
// The long book also gets its weight (page-ballast.mjs).
async function withRepairedText(bytes, { ballast = false } = {}) {
  const doc = await PDFDocument.load(bytes);
  repairChromiumText(doc);
  if (ballast) {
    const started = Date.now();
    addPageBallast(doc);
    const heavy = Buffer.from(await doc.save());
    console.log(`demo library: page ballast added in ${Date.now() - started} ms (${(heavy.length / 2 ** 20).toFixed(1)} MiB)`);
    return heavy;
  }
  return Buffer.from(await doc.save());
}

// An image-only file: each page is a picture of a printed page, placed with
// wide margins as a scanner would leave them. No text layer. The page is
// loaded from a file so its file:// fonts load (about:blank may not read them).
async function scannedPdf(page, work, volume, htmlPath) {
  await page.setViewportSize({ width: 620, height: 880 });
  writeFileSync(htmlPath, bookHtml(work, volume, { chapters: 3, printedIndex: true }).replace('@page{size:A5;margin:18mm 16mm}', ''));
  await page.goto(pathToFileURL(htmlPath).href);
  await page.evaluate(() => document.fonts.ready);
  const sections = await page.locator('section.page').all();
  const doc = await PDFDocument.create();
  for (const section of sections) {
    const png = await section.screenshot({ type: 'png' });
    const image = await doc.embedPng(png);
    const pdfPage = doc.addPage([595, 842]);
    const margin = 95;
    const w = 595 - 2 * margin;
    const h = Math.min(842 - 2 * margin, (w * image.height) / image.width);
    pdfPage.drawImage(image, { x: margin, y: 842 - margin - h, width: w, height: h });
  }
  return Buffer.from(await doc.save());
}

async function main() {
  if (!serverBinary || !outArg) {
    console.error('usage: build-demo-library.mjs <server-binary> <out-dir>');
    process.exit(2);
  }
  const began = Date.now();
  rmSync(out, { recursive: true, force: true });
  mkdirSync(join(out, 'files'), { recursive: true });
  const work_dir = mkdtempSync(join(tmpdir(), 'safhar-demo-'));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const files = [];
  const works = [];
  const printed = {};
  try {
    const page = await browser.newPage();
    for (const work of catalogue.works) {
      const volumes = [];
      for (let v = 1; v <= work.volume_count; v++) {
        const key = `books/${work.slug}/${work.volume_count > 1 ? `vol-${v}` : 'book'}.pdf`;
        const path = join('files', key);
        mkdirSync(dirname(join(out, path)), { recursive: true });
        let bytes;
        if (work.pdf === 'scanned') {
          bytes = await scannedPdf(page, work, v, join(work_dir, 'scan.html'));
        } else {
          const html = join(work_dir, 'book.html');
          const layout = { chapters: 3 + ((work.id + v) % 3), printedIndex: work.pdf === 'index' };
          writeFileSync(html, bookHtml(work, v, { ...layout, longPages: work.pdf === 'long' ? 500 : 0 }));
          await page.goto(pathToFileURL(html).href);
          await page.evaluate(() => document.fonts.ready);
          bytes = await withRepairedText(await printBook(page, work.pdf === 'outline'), { ballast: work.pdf === 'long' });
          printed[key] = printedText(work, v, layout);
        }
        const pages = await pageCount(bytes);
        writeFileSync(join(out, path), bytes);
        if (work.pdf === 'encrypted') {
          // Opening needs the password "safhar"; printing and copying stay allowed.
          const locked = join(work_dir, 'locked.pdf');
          execFileSync('qpdf', ['--encrypt', 'safhar', 'safhar-owner', '256', '--', join(out, path), locked]);
          renameSync(locked, join(out, path));
        }
        files.push({ key, path, content_type: 'application/pdf' });
        volumes.push({
          volume_number: v,
          storage_key: key,
          page_count: pages,
          volume_content: work.volume_count > 1 ? chapterTitles(work, v, 1)[0] : null,
        });
      }
      let cover_key = null;
      if (work.cover) {
        cover_key = `covers/${work.slug}.png`;
        await page.setViewportSize({ width: 400, height: 600 });
        const html = join(work_dir, 'cover.html');
        writeFileSync(html, coverHtml(work, (work.id * 47) % 360));
        await page.goto(pathToFileURL(html).href);
        await page.evaluate(() => document.fonts.ready);
        mkdirSync(join(out, 'files/covers'), { recursive: true });
        writeFileSync(join(out, 'files', cover_key), await page.screenshot({ type: 'png' }));
        files.push({ key: cover_key, path: join('files', cover_key), content_type: 'image/png' });
      }
      const { pdf, cover, volume_count, ...record } = work;
      works.push({ ...record, cover_key, volumes });
    }
  } finally {
    await browser.close();
    rmSync(work_dir, { recursive: true, force: true });
  }

  const manifest = {
    centuries: Array.from({ length: 15 }, (_, i) => i + 1),
    categories: catalogue.categories,
    authors: catalogue.authors,
    files,
    works,
    ...community,
  };
  writeFileSync(join(out, 'manifest.json'), JSON.stringify(manifest, null, 1));
  writeFileSync(join(out, 'printed-lines.json'), JSON.stringify(printed, null, 1));
  const db = join(out, 'library.db');
  execFileSync(serverBinary, ['import', '--db', db, '--manifest', join(out, 'manifest.json')], { stdio: 'inherit' });
  console.log(`demo library: ${works.length} works, ${files.length} files in ${((Date.now() - began) / 1000).toFixed(0)} s`);
}

// Run as a script; imported (by tools that print single books) it only exports.
if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) await main();

export { bookHtml, printBook, printedText, catalogue };
