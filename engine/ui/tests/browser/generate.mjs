#!/usr/bin/env node
// Writes the layout trees of cases.json as one HTML page, lets a headless Chromium lay it out and
// stores the rectangles it reports in expected.json. Run by hand after editing cases.json:
//   node engine/ui/tests/browser/generate.mjs [--keep page.html]
// The tests only read expected.json; they never start the browser.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const cases = JSON.parse(readFileSync(join(here, 'cases.json'), 'utf8')).cases;
const keepAt = process.argv.indexOf('--keep');

// A length: a number is in px (times the UI scale), "N%" a percentage, "auto" automatic.
function len(v, scale) {
  if (v === undefined || v === 'auto') return 'auto';
  if (typeof v === 'number') return `${v * scale}px`;
  if (/^-?[0-9.]+%$/.test(v)) return v;
  throw new Error(`bad length ${JSON.stringify(v)}`);
}
// Edges as [left, right, top, bottom] or one value for all four; CSS wants top right bottom left.
function edges(v, scale) {
  const e = Array.isArray(v) ? v : [v, v, v, v];
  if (e.length !== 4) throw new Error(`bad edges ${JSON.stringify(v)}`);
  const [l, r, t, b] = e.map((x) => (x === undefined ? '0px' : len(x, scale)));
  return `${t} ${r} ${b} ${l}`;
}
function overflow(v) {
  if (v === undefined) return ['visible', 'visible'];
  if (Array.isArray(v)) return v;
  if (v === 'scroll_y') return ['visible', 'scroll'];
  return [v, v];
}
const justify = { start: 'flex-start', center: 'center', end: 'flex-end', space_between: 'space-between' };
const align = { start: 'flex-start', center: 'center', end: 'flex-end', stretch: 'stretch', auto: 'auto' };

const known = new Set(['display', 'position_type', 'left', 'right', 'top', 'bottom', 'width', 'height',
  'min_width', 'min_height', 'max_width', 'max_height', 'flex_direction', 'flex_wrap', 'flex_grow',
  'flex_shrink', 'justify_content', 'align_items', 'align_self', 'margin', 'padding', 'border', 'row_gap',
  'column_gap', 'overflow', 'children', 'text', 'font']);

let counter = 0;
function html(n, scale, isRoot) {
  const id = counter++;  // pre-order, as the test adds nodes
  for (const k of Object.keys(n)) if (!known.has(k)) throw new Error(`unknown key ${k}`);
  const css = [];
  const text = n.text !== undefined;
  css.push(n.display === 'none' ? 'display:none' : (text ? 'display:block' : 'display:flex'));
  css.push(`position:${isRoot || n.position_type === 'absolute' ? 'absolute' : 'relative'}`);
  for (const k of ['left', 'right', 'top', 'bottom', 'width', 'height'])
    if (n[k] !== undefined) css.push(`${k}:${len(n[k], scale)}`);
  for (const k of ['min_width', 'min_height']) if (n[k] !== undefined) css.push(`${k.replace('_', '-')}:${len(n[k], scale)}`);
  for (const k of ['max_width', 'max_height'])
    if (n[k] !== undefined && n[k] !== 'auto') css.push(`${k.replace('_', '-')}:${len(n[k], scale)}`);
  const row = n.flex_direction !== 'column';
  if (!row) css.push('flex-direction:column');
  if (n.flex_wrap === 'wrap') css.push('flex-wrap:wrap');
  css.push(`flex-grow:${n.flex_grow ?? 0}`, `flex-shrink:${n.flex_shrink ?? 1}`);
  const [ox, oy] = overflow(n.overflow);
  css.push(`overflow-x:${ox}`, `overflow-y:${oy}`);
  if (n.justify_content !== undefined) {
    // Our scroll containers keep overflowing content reachable: safe alignment does the same.
    const scrolls = (row ? ox : oy) === 'scroll';
    const j = justify[n.justify_content];
    css.push(`justify-content:${scrolls && (j === 'center' || j === 'flex-end') ? 'safe ' : ''}${j}`);
  }
  if (n.align_items !== undefined) css.push(`align-items:${align[n.align_items]}`);
  if (n.align_self !== undefined) css.push(`align-self:${align[n.align_self]}`);
  if (n.margin !== undefined) css.push(`margin:${edges(n.margin, scale)}`);
  if (n.padding !== undefined) css.push(`padding:${edges(n.padding, scale)}`);
  if (n.border !== undefined) css.push(`border-style:solid`, `border-width:${edges(n.border, scale)}`);
  if (n.row_gap !== undefined) css.push(`row-gap:${len(n.row_gap, scale)}`);
  if (n.column_gap !== undefined) css.push(`column-gap:${len(n.column_gap, scale)}`);
  let inner = '';
  if (text) {
    // Text stand-in: words of (letters x size/2) by size, breakable at blanks that are size/2 wide.
    const size = n.font * scale;
    const words = n.text.split(' ').map((w) => `<span style="width:${w.length * size / 2}px;height:${size}px"></span>`);
    css.push(`word-spacing:${size / 2}px`);
    inner = words.join(' ');
  } else {
    inner = (n.children ?? []).map((c) => html(c, scale, false)).join('');
  }
  return `<div data-i="${id}" class="${text ? 't' : ''}" style="${css.join(';')}">${inner}</div>`;
}

let body = '';
let y = 0;
for (const c of cases) {
  const [w, h] = c.viewport;
  const scale = c.scale ?? 1;
  counter = 0;
  const roots = c.roots.map((r) => html(r, scale, true)).join('');
  body += `<div class="vp" data-case="${c.name}" style="top:${y}px;width:${w}px;height:${h}px">${roots}</div>\n`;
  y += h + 100;
}

const page = `<!doctype html><html><head><meta charset="utf-8"><style>
* { box-sizing: border-box; margin: 0; border-color: transparent; }
body { margin: 0; }
.vp { position: absolute; left: 0; display: flex; }
.t { font-size: 0; line-height: 0; white-space: normal; }
.t span { display: inline-block; vertical-align: top; }
::-webkit-scrollbar { display: none; }
* { scrollbar-width: none; }
</style></head><body>
${body}<script>
const out = {};
for (const vp of document.querySelectorAll('.vp')) {
  const o = vp.getBoundingClientRect();
  out[vp.dataset.case] = [...vp.querySelectorAll('[data-i]')].map((e) => {
    if (e.getClientRects().length === 0) return null;  // not displayed
    const r = e.getBoundingClientRect();
    return [r.x - o.x, r.y - o.y, r.width, r.height];
  });
}
const pre = document.createElement('pre');
pre.id = 'out';
pre.textContent = JSON.stringify(out);
document.body.appendChild(pre);
</script></body></html>
`;

const dir = mkdtempSync(join(tmpdir(), 'ui-browser-'));
try {
  const file = join(dir, 'page.html');
  writeFileSync(file, page);
  if (keepAt > 0) writeFileSync(process.argv[keepAt + 1], page);
  const dom = execFileSync('chromium', ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${join(dir, 'profile')}`, '--dump-dom', `file://${file}`],
  { encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'ignore'] });
  const m = dom.match(/<pre id="out">(.*?)<\/pre>/s);
  if (!m) throw new Error('the browser wrote no rectangles');
  const rects = JSON.parse(m[1].replaceAll('&quot;', '"').replaceAll('&amp;', '&'));
  // Browsers lay out in 1/64 px: four decimals keep every value exact.
  const round = (v) => Math.round(v * 10000) / 10000;
  const lines = cases.map((c) => `  ${JSON.stringify(c.name)}: ${JSON.stringify(rects[c.name].map((r) => r && r.map(round)))}`);
  writeFileSync(join(here, 'expected.json'), `{\n${lines.join(',\n')}\n}\n`);
  console.log(`expected.json: ${cases.length} cases`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
