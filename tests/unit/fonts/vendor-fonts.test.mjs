// The font sheet is generated; these checks hold it to the shipped font set:
// WOFF2 only, swap display, only the latin/latin-ext/arabic subsets, every
// named file present, and the Jameel faces taken only from the system.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
let out;
let css;
let faces;

before(() => {
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'vendor-fonts-'));
  const run = spawnSync(process.execPath, [path.join(ROOT, 'bin/vendor-fonts'), '--out', out], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  css = fs.readFileSync(path.join(out, 'fonts/vendor/fonts.css'), 'utf8');
  faces = [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => m[1]);
});

after(() => fs.rmSync(out, { recursive: true, force: true }));

function prop(face, name) {
  const m = new RegExp(`${name}:\\s*([^;]+);`).exec(face);
  return m ? m[1].trim() : null;
}

test('the sheet declares exactly the shipped families, weights, styles and subsets', () => {
  const declared = faces.filter((f) => prop(f, 'src').startsWith('url(')).map((f) => {
    const file = /url\(\.\/([^)]+)\)/.exec(prop(f, 'src'))[1];
    return `${prop(f, 'font-family')} ${prop(f, 'font-weight')} ${prop(f, 'font-style')} ${file.replace(/-\d+-(normal|italic)\.woff2$/, '').replace(/^.*?-(latin-ext|latin|arabic)$/, '$1')}`;
  }).sort();
  const expected = [];
  const add = (family, weights, subsets, style = 'normal') => {
    for (const w of weights) for (const s of subsets) expected.push(`'${family}' ${w} ${style} ${s}`);
  };
  add('Inter', [400, 500, 600, 700], ['latin', 'latin-ext']);
  add('Source Serif 4', [400, 600, 700], ['latin', 'latin-ext']);
  add('Source Serif 4', [400], ['latin', 'latin-ext'], 'italic');
  add('Tajawal', [400, 500, 700], ['arabic', 'latin']);
  add('Noto Naskh Arabic', [400, 500, 600, 700], ['arabic', 'latin', 'latin-ext']);
  add('Noto Nastaliq Urdu', [400, 700], ['arabic', 'latin', 'latin-ext']);
  add('Amiri', [400, 700], ['arabic', 'latin']);
  assert.deepEqual(declared, expected.sort());
});

test('every face swaps, names only WOFF2 files that exist, and keeps its unicode range', () => {
  assert.doesNotMatch(css, /\.woff\b(?!2)/);
  for (const face of faces) {
    assert.equal(prop(face, 'font-display'), 'swap');
    const url = /url\(\.\/([^)]+)\)/.exec(prop(face, 'src'));
    if (url) {
      assert.ok(fs.existsSync(path.join(out, 'fonts/vendor', url[1])), url[1]);
      assert.ok(prop(face, 'unicode-range'), `${url[1]} has a unicode range`);
    }
  }
  const shipped = fs.readdirSync(path.join(out, 'fonts/vendor')).filter((f) => f.endsWith('.woff2'));
  assert.equal(shipped.length, 44);
  assert.doesNotMatch(css, /https?:/);
});

test('the Jameel faces come only from the system, the Kasheeda face limited to its characters', () => {
  const jameel = faces.filter((f) => /Jameel/.test(prop(f, 'font-family')));
  assert.deepEqual(jameel.map((f) => prop(f, 'font-family')).sort(),
    ["'Jameel Noori Nastaleeq Kasheeda'", "'Jameel Noori Nastaleeq Regular'", "'Jameel Noori Nastaleeq'"]);
  for (const face of jameel) assert.match(prop(face, 'src'), /^local\(/);
  const kasheeda = jameel.find((f) => /Kasheeda/.test(prop(f, 'font-family')));
  assert.equal(prop(kasheeda, 'unicode-range'), 'U+060D, U+0660-0669, U+FDFB, U+FDFD-FDFF');
});

test('the reader chrome faces are copied under their fixed names', () => {
  for (const name of ['NotoNaskhArabic-arabic.woff2', 'NotoNastaliqUrdu-arabic.woff2']) {
    const file = path.join(out, 'fonts', name);
    assert.ok(fs.statSync(file).size > 10000, name);
    assert.equal(fs.readFileSync(file).subarray(0, 4).toString('latin1'), 'wOF2');
  }
});
