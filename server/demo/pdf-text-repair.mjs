// Gives a PDF printed by Chromium a text layer that carries the text it
// printed.
//
// Chromium keeps the real text of shaped Arabic and Urdu only in
// `/Span <</ActualText …>> BDC … EMC` runs around each cluster; its character
// map points the cluster's glyphs at presentation forms, dotless letters or
// U+0000 (a separate dot). PDF readers that ignore /ActualText (pdf.js among
// them) therefore extract one presentation-form item per glyph. This rewrite
// moves each cluster's text into the font itself: the cluster's glyph on the
// baseline gets a code whose ToUnicode entry is the cluster's text, its other
// glyphs (dots, marks) a code mapped to U+200B, which text extraction skips.
// A glyph that needs another text than its own code carries gets a new CID
// that the font's CIDToGIDMap sends to the same glyph, so the drawing does
// not change. The spans are dropped so a line stays one run of text.
import {
  PDFArray, PDFDict, PDFName, PDFNumber, PDFRawStream, PDFRef, decodePDFRawStream,
} from 'pdf-lib';

const INVISIBLE = '\u200B';

/**
 * Folds Arabic presentation forms to the letters they show. Word ligatures
 * (ﷺ, ﷲ) stay: text extraction would reverse a folded phrase within a line.
 */
export function foldLetterForms(text) {
  return text.replace(/[\uFB50-\uFDFF\uFE70-\uFEFF]/g, (c) => {
    const folded = c.normalize('NFKC');
    return folded.length <= 2 ? folded : c;
  });
}

function decodeUtf16(bytes) {
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    let s = '';
    for (let i = 2; i + 1 < bytes.length; i += 2) s += String.fromCharCode((bytes[i] << 8) | bytes[i + 1]);
    return s;
  }
  return String.fromCharCode(...bytes);
}

function hexBytes(hex) {
  const clean = hex.replace(/[^0-9a-fA-F]/g, '');
  const padded = clean.length % 2 ? `${clean}0` : clean;
  const out = [];
  for (let i = 0; i < padded.length; i += 2) out.push(parseInt(padded.slice(i, i + 2), 16));
  return out;
}

function literalBytes(raw) {
  // raw excludes the outer parentheses
  const out = [];
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i];
    if (c !== '\\') { out.push(raw.charCodeAt(i) & 0xff); continue; }
    const n = raw[++i];
    const simple = { n: 10, r: 13, t: 9, b: 8, f: 12, '(': 40, ')': 41, '\\': 92 }[n];
    if (simple !== undefined) out.push(simple);
    else if (/[0-7]/.test(n)) {
      let oct = n;
      while (oct.length < 3 && /[0-7]/.test(raw[i + 1])) oct += raw[++i];
      out.push(parseInt(oct, 8) & 0xff);
    } else if (n === '\r') { if (raw[i + 1] === '\n') i++; } else if (n !== '\n') out.push(raw.charCodeAt(i) & 0xff);
  }
  return out;
}

const DELIM = '()<>[]{}/%';
const isSpace = (c) => c === ' ' || c === '\n' || c === '\r' || c === '\t' || c === '\f' || c === '\0';

/**
 * Splits a content stream into operations: { op, operands, start, end }.
 * Operands: {kind: 'num'|'name'|'hex'|'str'|'dict'|'array', start, end, …}.
 */
export function parseContent(src) {
  let i = 0;
  const ops = [];
  let operands = [];
  let opStart = -1;

  function readOperand() {
    const start = i;
    const c = src[i];
    if (c === '(') {
      let depth = 1; i++;
      while (i < src.length && depth) {
        if (src[i] === '\\') { i += 2; continue; }
        if (src[i] === '(') depth++;
        else if (src[i] === ')') depth--;
        i++;
      }
      return { kind: 'str', start, end: i, bytes: literalBytes(src.slice(start + 1, i - 1)) };
    }
    if (c === '<' && src[i + 1] === '<') {
      let depth = 0;
      while (i < src.length) {
        if (src[i] === '<' && src[i + 1] === '<') { depth++; i += 2; continue; }
        if (src[i] === '>' && src[i + 1] === '>') { depth--; i += 2; if (!depth) break; continue; }
        if (src[i] === '(') { readOperand(); continue; }
        i++;
      }
      return { kind: 'dict', start, end: i, raw: src.slice(start, i) };
    }
    if (c === '<') {
      const close = src.indexOf('>', i);
      i = close + 1;
      return { kind: 'hex', start, end: i, bytes: hexBytes(src.slice(start + 1, close)) };
    }
    if (c === '[') {
      i++;
      const items = [];
      for (;;) {
        while (i < src.length && isSpace(src[i])) i++;
        if (i >= src.length || src[i] === ']') { i++; break; }
        items.push(readOperand());
      }
      return { kind: 'array', start, end: i, items };
    }
    if (c === '/') {
      i++;
      while (i < src.length && !isSpace(src[i]) && !DELIM.includes(src[i])) i++;
      return { kind: 'name', start, end: i, value: src.slice(start + 1, i) };
    }
    while (i < src.length && !isSpace(src[i]) && !DELIM.includes(src[i])) i++;
    const word = src.slice(start, i);
    if (/^[+-]?(\d+\.?\d*|\.\d+)$/.test(word)) return { kind: 'num', start, end: i, value: Number(word) };
    return { kind: 'op', start, end: i, value: word };
  }

  while (i < src.length) {
    if (isSpace(src[i])) { i++; continue; }
    if (src[i] === '%') { while (i < src.length && src[i] !== '\n' && src[i] !== '\r') i++; continue; }
    const token = readOperand();
    if (opStart < 0) opStart = token.start;
    if (token.kind !== 'op') { operands.push(token); continue; }
    if (token.value === 'BI') throw new Error('inline images are not supported');
    ops.push({ op: token.value, operands, start: opStart, end: token.end });
    operands = [];
    opStart = -1;
  }
  return ops;
}

function parseToUnicode(text) {
  const map = new Map();
  for (const block of text.matchAll(/beginbfchar([\s\S]*?)endbfchar/g)) {
    for (const [, src, dst] of block[1].matchAll(/<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]*)>/g)) {
      map.set(parseInt(src, 16), decodeUtf16([0xfe, 0xff, ...hexBytes(dst)]));
    }
  }
  for (const block of text.matchAll(/beginbfrange([\s\S]*?)endbfrange/g)) {
    for (const m of block[1].matchAll(/<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(<[0-9a-fA-F]*>|\[[^\]]*\])/g)) {
      const lo = parseInt(m[1], 16);
      const hi = parseInt(m[2], 16);
      if (m[3].startsWith('[')) {
        const dsts = [...m[3].matchAll(/<([0-9a-fA-F]*)>/g)].map((d) => d[1]);
        dsts.forEach((d, k) => map.set(lo + k, decodeUtf16([0xfe, 0xff, ...hexBytes(d)])));
      } else {
        const base = hexBytes(m[3].slice(1, -1));
        for (let code = lo; code <= hi; code++) {
          const bytes = base.slice();
          bytes[bytes.length - 1] += code - lo;
          map.set(code, decodeUtf16([0xfe, 0xff, ...bytes]));
        }
      }
    }
  }
  return map;
}

function utf16Hex(text) {
  let hex = '';
  for (let k = 0; k < text.length; k++) hex += text.charCodeAt(k).toString(16).padStart(4, '0').toUpperCase();
  return hex;
}

function toUnicodeCMap(map) {
  const entries = [...map.entries()].sort((a, b) => a[0] - b[0]);
  const blocks = [];
  for (let k = 0; k < entries.length; k += 100) {
    const chunk = entries.slice(k, k + 100);
    blocks.push(`${chunk.length} beginbfchar\n${chunk
      .map(([code, text]) => `<${code.toString(16).padStart(4, '0').toUpperCase()}> <${utf16Hex(text)}>`).join('\n')}\nendbfchar`);
  }
  return `/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
${blocks.join('\n')}
endcmap
CMapName currentdict /CMap defineresource pop
end
end
`;
}

function streamBytes(stream) {
  return stream instanceof PDFRawStream ? decodePDFRawStream(stream).decode() : stream.getContents();
}

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

/** One Type0 font with 2-byte identity codes whose codes can be re-assigned. */
class CidFont {
  constructor(doc, fontDict) {
    this.doc = doc;
    this.fontDict = fontDict;
    this.cidFont = fontDict.lookup(PDFName.of('DescendantFonts'), PDFArray).lookup(0, PDFDict);
    const toUnicode = fontDict.lookup(PDFName.of('ToUnicode'));
    this.toUnicode = toUnicode ? parseToUnicode(latin1(streamBytes(toUnicode))) : new Map();
    for (const [code, text] of this.toUnicode) {
      this.toUnicode.set(code, text === '\0' ? INVISIBLE : foldLetterForms(text));
    }
    const cidToGid = this.cidFont.lookup(PDFName.of('CIDToGIDMap'));
    if (cidToGid instanceof PDFName) {
      this.gidOf = (cid) => cid;
    } else {
      const table = streamBytes(cidToGid);
      this.gidOf = (cid) => (2 * cid + 1 < table.length ? (table[2 * cid] << 8) | table[2 * cid + 1] : 0);
    }
    this.widths = new Map();
    const w = this.cidFont.lookup(PDFName.of('W'));
    if (w instanceof PDFArray) {
      const items = w.asArray().map((x) => w.context.lookup(x));
      for (let k = 0; k < items.length;) {
        const first = items[k].asNumber();
        if (items[k + 1] instanceof PDFArray) {
          items[k + 1].asArray().forEach((n, j) => this.widths.set(first + j, w.context.lookup(n).asNumber()));
          k += 2;
        } else {
          for (let c = first; c <= items[k + 1].asNumber(); c++) this.widths.set(c, items[k + 2].asNumber());
          k += 3;
        }
      }
    }
    this.defaultWidth = this.cidFont.lookup(PDFName.of('DW'))?.asNumber?.() ?? 1000;
    this.maxCode = Math.max(0, ...this.toUnicode.keys(), ...this.widths.keys());
    this.added = new Map(); // "gid|text" → new cid
    this.changed = false;
  }

  widthOf(code) {
    return this.widths.get(code) ?? this.defaultWidth;
  }

  /**
   * The code that shows the glyph of `code`, extracts as `text` and, when
   * `width` is given, advances by it.
   */
  codeFor(code, text, width) {
    const own = this.toUnicode.get(code);
    if (width === undefined && own === text) return code;
    if (width === undefined && own === undefined) {
      this.toUnicode.set(code, text);
      this.changed = true;
      return code;
    }
    const source = this.addedSource?.get(code) ?? code;
    const key = `${this.gidOf(source)}|${text}|${width ?? ''}`;
    let cid = this.added.get(key);
    if (cid === undefined) {
      cid = ++this.maxCode;
      if (cid > 0xffff) throw new Error('font has no free codes left');
      this.added.set(key, cid);
      this.addedSource = this.addedSource ?? new Map();
      this.addedSource.set(cid, source);
      if (width !== undefined) this.widths.set(cid, width);
      this.toUnicode.set(cid, text);
      this.changed = true;
    }
    return cid;
  }

  write() {
    if (!this.changed) return;
    const { context } = this.doc;
    this.fontDict.set(PDFName.of('ToUnicode'), context.register(context.flateStream(Buffer.from(toUnicodeCMap(this.toUnicode), 'latin1'))));
    if (!this.added.size) return;
    const table = new Uint8Array(2 * (this.maxCode + 1));
    for (let cid = 0; cid <= this.maxCode; cid++) {
      const source = this.addedSource.get(cid);
      const gid = this.gidOf(source ?? cid);
      table[2 * cid] = gid >> 8;
      table[2 * cid + 1] = gid & 0xff;
    }
    this.cidFont.set(PDFName.of('CIDToGIDMap'), context.register(context.flateStream(table)));
    let w = this.cidFont.lookup(PDFName.of('W'));
    if (!(w instanceof PDFArray)) {
      w = context.obj([]);
      this.cidFont.set(PDFName.of('W'), w);
    }
    for (const [cid, source] of this.addedSource) {
      const width = this.widths.get(cid) ?? this.widths.get(source);
      if (width !== undefined) { w.push(PDFNumber.of(cid)); w.push(context.obj([width])); }
    }
  }
}

function isIdentityType0(fontDict) {
  if (fontDict.lookup(PDFName.of('Subtype'))?.toString() !== '/Type0') return false;
  const enc = fontDict.lookup(PDFName.of('Encoding'));
  return enc instanceof PDFName && enc.toString() === '/Identity-H';
}

function actualTextOf(dictOperand) {
  const m = /\/ActualText\s*(<[0-9a-fA-F\s]*>|\((?:\\.|[^\\)])*\))/.exec(dictOperand.raw);
  if (!m) return null;
  const bytes = m[1][0] === '<' ? hexBytes(m[1].slice(1, -1)) : literalBytes(m[1].slice(1, -1));
  return decodeUtf16(bytes); // the text as the page's author wrote it
}

function rewriteContent(src, fontsByName) {
  const ops = parseContent(src);
  const edits = []; // {start, end, text}
  const shows = [];
  const fontStack = [];
  let font = null;
  let fontSize = 1;
  let x = 0;
  let y = 0;
  let sx = 1; // signs of the text matrix's scales
  let sy = 1;
  let line = 0; // BT blocks: glyph gaps are only compared within one
  const marked = []; // per BDC/BMC: the open span or null
  let span = null;

  let lineX = 0; // the text line matrix's origin (Td moves from here)
  const showString = (operand) => {
    if (!font || operand.bytes.length % 2) return;
    const glyphs = [];
    for (let k = 0; k < operand.bytes.length; k += 2) glyphs.push((operand.bytes[k] << 8) | operand.bytes[k + 1]);
    const show = { operand, glyphs, codes: glyphs.slice(), texts: glyphs.map((g) => font.toUnicode.get(g)), x, y, font, fontSize, line, repositioned: false };
    shows.push(show);
    if (span) span.shows.push(show);
    // The next glyph starts where this one's advance ends, unless a Td moves it.
    x += (glyphs.reduce((sum, g) => sum + font.widthOf(g), 0) * fontSize * sx) / 1000;
  };
  const reposition = () => { if (shows.length) shows[shows.length - 1].repositioned = true; };

  for (const { op, operands, start, end } of ops) {
    switch (op) {
      case 'q': fontStack.push([font, fontSize]); break;
      case 'Q': if (fontStack.length) [font, fontSize] = fontStack.pop(); break;
      case 'Tf': font = fontsByName.get(operands[0]?.value) ?? null; fontSize = Math.abs(operands[1]?.value) || 1; break;
      case 'BT': reposition(); x = lineX = 0; y = 0; line++; break;
      case 'Tm':
        reposition();
        x = lineX = operands[4].value; y = operands[5].value;
        sx = Math.sign(operands[0].value) || 1; sy = Math.sign(operands[3].value) || 1;
        break;
      case 'Td': case 'TD': reposition(); x = lineX += operands[0].value * sx; y += operands[1].value * sy; break;
      case 'T*': reposition(); x = lineX; break;
      case 'Tj': case "'": case '"': showString(operands[operands.length - 1]); break;
      case 'TJ': for (const item of operands[0].items) if (item.kind === 'hex' || item.kind === 'str') showString(item); break;
      case 'BMC': marked.push(null); break;
      case 'BDC': {
        const props = operands[1];
        const text = props?.kind === 'dict' && operands[0].value === 'Span' ? actualTextOf(props) : null;
        if (text !== null && !span) {
          span = { text, startY: y, shows: [], start, end };
          marked.push(span);
        } else marked.push(null);
        break;
      }
      case 'EMC': {
        const closing = marked.pop();
        if (!closing) break;
        span = null;
        const glyphs = closing.shows.flatMap((s) => s.glyphs.map((g, k) => ({ show: s, k })));
        if (!glyphs.length || closing.shows.some((s) => !s.font)) break; // nothing to re-map: keep the span
        let primary = glyphs[0];
        for (const g of glyphs) if (Math.abs(g.show.y - closing.startY) < Math.abs(primary.show.y - closing.startY)) primary = g;
        // A letter with one combining mark drawn as its own glyph: each glyph
        // carries its own character, so the mark follows its letter through
        // text extraction's right-to-left reordering.
        const withMark = /^(\P{M})(\p{M})$/u.exec(closing.text);
        const markGlyph = withMark && glyphs.length === 2 ? glyphs.find((g) => g !== primary) : null;
        for (const g of glyphs) {
          const text = g === primary ? (markGlyph ? withMark[1] : closing.text) : g === markGlyph ? withMark[2] : INVISIBLE;
          g.show.texts[g.k] = text;
          g.show.codes[g.k] = g.show.font.codeFor(g.show.glyphs[g.k], text);
        }
        edits.push({ start: closing.start, end: closing.end, text: '' });
        edits.push({ start, end, text: '' });
        break;
      }
      default: break;
    }
  }

  // Text extraction places each glyph after the previous one's advance and
  // reads a gap as a space. Nastaliq positions every glyph on its own, so the
  // gaps between the glyphs of one word are not spaces: give such a glyph the
  // advance that reaches the next one.
  // Only a glyph whose successor is placed by a Td can change its advance
  // without moving what is drawn after it.
  const visible = shows.filter((s) => s.glyphs.length === 1 && s.texts[0] !== undefined && s.texts[0] !== INVISIBLE);
  for (let k = 0; k + 1 < visible.length; k++) {
    const s = visible[k];
    if (!s.repositioned || /^\s+$/.test(s.texts[0])) continue;
    const next = visible[k + 1];
    if (next.line !== s.line || next.font !== s.font || Math.abs(next.y - s.y) > s.fontSize) continue;
    const reach = ((next.x - s.x) / s.fontSize) * 1000;
    const own = s.font.widthOf(s.codes[0]);
    if (reach - own > 50 && reach < 2000) s.codes[0] = s.font.codeFor(s.codes[0], s.texts[0], Math.round(reach));
  }

  for (const s of shows) {
    if (s.codes.every((c, k) => c === s.glyphs[k])) continue;
    edits.push({ start: s.operand.start, end: s.operand.end, text: `<${s.codes.map((c) => c.toString(16).padStart(4, '0')).join('')}>` });
  }
  edits.sort((a, b) => a.start - b.start);
  let out = '';
  let at = 0;
  for (const e of edits) {
    out += src.slice(at, e.start) + e.text;
    at = e.end;
  }
  return { text: out + src.slice(at), changed: edits.length > 0 };
}

/** Rewrites every page of the document in place. */
export function repairChromiumText(doc) {
  const fonts = new Map(); // font object → CidFont
  for (const page of doc.getPages()) {
    const resources = page.node.Resources();
    const fontDict = resources?.lookup(PDFName.of('Font'));
    const fontsByName = new Map();
    if (fontDict instanceof PDFDict) {
      for (const [name, ref] of fontDict.entries()) {
        const dict = doc.context.lookup(ref, PDFDict);
        if (!isIdentityType0(dict)) continue;
        const key = ref instanceof PDFRef ? ref.toString() : name.toString();
        if (!fonts.has(key)) fonts.set(key, new CidFont(doc, dict));
        fontsByName.set(name.decodeText(), fonts.get(key));
      }
    }
    if (!fontsByName.size) continue;
    const contents = page.node.Contents();
    const streams = contents instanceof PDFArray ? contents.asArray().map((r) => doc.context.lookup(r)) : [contents];
    const src = streams.map((s) => latin1(streamBytes(s))).join('\n');
    const { text, changed } = rewriteContent(src, fontsByName);
    if (changed) page.node.set(PDFName.of('Contents'), doc.context.register(doc.context.flateStream(Buffer.from(text, 'latin1'))));
  }
  for (const font of fonts.values()) font.write();
}
