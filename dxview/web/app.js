// dxview's page: the library of documents under the root, and a document
// read page by page from the server, as far as the reader scrolls.
'use strict';

const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kMaxTries = 3000;   // bound on every ask-again loop
const kRetryMs = 100;

async function getJson(path, params) {
  const url = path + '?' + new URLSearchParams(params).toString();
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), 60000);
  try {
    const res = await fetch(url, { signal: ctl.signal });
    const body = await res.json().catch(() => ({ error: res.statusText }));
    if (!res.ok) throw new Error(body.error || ('HTTP ' + res.status));
    return body;
  } finally {
    clearTimeout(timer);
  }
}

// Asks again while the server says "pending" (its index is not there yet).
async function untilReady(path, params) {
  for (let i = 0; i < kMaxTries; ++i) {
    const r = await getJson(path, params);
    if (!r.pending) return r;
    if (r.index) showIndex(r.index);
    await sleep(kRetryMs);
  }
  throw new Error('the server did not get there in time');
}

function fold(s) { return s.replace(/[A-Z]/g, (c) => c.toLowerCase()); }
function sizeText(n) {
  if (n < 1024) return n + ' B';
  const u = ['KB', 'MB', 'GB'];
  let i = -1;
  do { n /= 1024; ++i; } while (n >= 1024 && i < u.length - 1);
  return n.toFixed(n < 10 ? 1 : 0) + ' ' + u[i];
}
function td(text, cls) {
  const c = document.createElement('td');
  c.textContent = text;
  if (cls) c.className = cls;
  return c;
}

// --- The library -----------------------------------------------------------

const library = { files: [], infos: new Map() };
const kKinds = { dx: 'DX', damaged: 'damaged', 'not-dx': 'not DX', refused: 'refused', unreadable: 'unreadable' };

async function showLibrary() {
  $('document-view').hidden = true;
  $('library-view').hidden = false;
  $('doc-title').textContent = '';
  document.title = 'dxview';
  const lib = await getJson('/api/library', {});
  library.files = lib.files;
  $('doc-title').textContent = lib.root + (lib.truncated ? ' (list cut short)' : '');
  renderLibrary();
  fetchInfos();
}

function renderLibrary() {
  const filter = fold($('filter').value.trim());
  const sort = $('sort').value;
  const files = library.files.filter((f) => fold(f.name).includes(filter));
  files.sort((a, b) => sort === 'size' ? a.size - b.size
    : sort === 'date' ? a.mtime - b.mtime : a.name.localeCompare(b.name));
  const body = $('library').tBodies[0];
  body.replaceChildren();
  for (const f of files) {
    const tr = document.createElement('tr');
    tr.className = f.status;
    tr.dataset.name = f.name;
    const name = document.createElement('td');
    if (f.status === 'dx' || f.status === 'damaged') {
      const a = document.createElement('a');
      a.href = '#doc=' + encodeURIComponent(f.name);
      a.textContent = f.name;
      name.append(a);
    } else {
      name.textContent = f.name;
    }
    tr.append(name);
    const kind = document.createElement('td');
    const badge = document.createElement('span');
    badge.className = 'badge ' + f.status;
    badge.textContent = kKinds[f.status] || f.status;
    kind.append(badge);
    tr.append(kind, td(f.generation || '–'), td(sizeText(f.size), 'num'),
      td(new Date(f.mtime * 1000).toISOString().slice(0, 16).replace('T', ' ')));
    const info = f.info || library.infos.get(f.name);
    tr.append(td(info ? info.paragraphs : '', 'num'), td(info ? info.words : '', 'num'),
      td(info ? info.characters : '', 'num'), td(f.reason || (info && info.warnings.length ? info.warnings[0] : '')));
    body.append(tr);
  }
  $('library-count').textContent = files.length + ' of ' + library.files.length + ' files';
}

// The --info figures of the smaller documents, one at a time.
async function fetchInfos() {
  for (const f of library.files) {
    if (f.info || f.size > 16 * 1024 * 1024 || (f.status !== 'dx' && f.status !== 'damaged')) continue;
    if ($('library-view').hidden) return;
    try {
      const r = await untilReady('/api/info', { doc: f.name });
      if (r.info) {
        library.infos.set(f.name, r.info);
        if (r.index && r.index.warning) { f.status = 'damaged'; f.reason = r.index.warning; }
      }
    } catch (e) { /* left blank */ }
  }
  renderLibrary();
}

// --- The document ----------------------------------------------------------

const view = {
  doc: null, size: 0, index: null,
  first: 0, last: -1,        // pages shown: first..last
  atEnd: false, loading: false,
  hit: null,                 // {n, k}: paragraph and occurrence of the current hit
  epoch: 0,                  // bumped by every jump; stale loads stop
};

function showIndex(ix) {
  view.index = ix;
  updateCounter();
  if (ix.warning) showWarning('This document is damaged: ' + ix.warning + '. What decodes is shown.');
}

function showWarning(text) {
  const w = $('warning');
  if (!w.hidden && w.textContent.includes(text)) return;
  w.hidden = false;
  w.textContent = w.textContent ? w.textContent + ' ' + text : text;
}

function currentPage() {
  const sheets = [...document.querySelectorAll('.sheet')];
  const mid = window.innerHeight / 3;
  for (const s of sheets) {
    const r = s.getBoundingClientRect();
    if (r.bottom > mid) return Number(s.dataset.page);
  }
  return sheets.length ? Number(sheets[sheets.length - 1].dataset.page) : 0;
}

function updateCounter() {
  const ix = view.index;
  let total = '–';
  if (ix) {
    total = ix.complete ? String(Math.max(ix.pages, 1))
      : ix.pages + '+ (indexing ' + Math.floor(100 * ix.position / Math.max(view.size, 1)) + '%)';
  }
  $('page-counter').textContent = 'Page ' + (currentPage() + 1) + ' of ' + total;
}

async function openDocument(name, page) {
  $('library-view').hidden = true;
  $('document-view').hidden = false;
  $('warning').hidden = true;
  $('warning').textContent = '';
  $('find-status').textContent = '';
  $('doc-title').textContent = name;
  document.title = name + ' – dxview';
  view.doc = name;
  view.hit = null;
  const d = await getJson('/api/doc', { doc: name });
  view.size = d.size;
  $('doc-title').textContent = name + ' — ' + d.format + ', ' + sizeText(d.size);
  const dl = $('downloads');
  dl.replaceChildren('Download:');
  for (const f of d.downloads) {
    const a = document.createElement('a');
    a.href = '/api/download?' + new URLSearchParams({ doc: name, format: f.format });
    a.textContent = f.format;
    a.setAttribute('download', '');
    dl.append(a);
  }
  showIndex(d.index);
  await showPage(page || 0);
  watchIndex(name);
}

// Polls the index state while it is being built, for the page counter.
async function watchIndex(name) {
  for (let i = 0; i < 100000 && view.doc === name; ++i) {
    if (view.index && view.index.complete) return;
    await sleep(500);
    try {
      const d = await getJson('/api/doc', { doc: name });
      if (view.doc === name) showIndex(d.index);
    } catch (e) { return; }
  }
}

function makeSheet(page) {
  const sheet = document.createElement('div');
  sheet.className = 'sheet';
  sheet.dataset.page = page;
  const inner = document.createElement('div');
  inner.className = 'page';
  sheet.append(inner);
  const num = document.createElement('div');
  num.className = 'sheet-number';
  num.textContent = 'page ' + (page + 1);
  sheet.append(num);
  return sheet;
}

// Fetches page `page` (a number from 0, or 'last') into a new sheet.
// Returns the sheet, or null past the end of the document.
async function loadPage(page, epoch) {
  let from = 0, sheet = null, number = page;
  for (let i = 0; i < kMaxTries; ++i) {
    const r = await untilReady('/api/page', { doc: view.doc, page: String(number), from: String(from) });
    if (epoch !== view.epoch) return null;
    showIndex(r.index);
    if (r.warning) showWarning('Decoding stopped: ' + r.warning + '.');
    if (!sheet && page !== 'last' && r.page !== page) return null; // past the last page
    number = r.page;
    if (!sheet) {
      sheet = makeSheet(number);
    }
    const inner = sheet.firstChild;
    const t = document.createElement('template');
    for (const p of r.paragraphs) {
      t.innerHTML = p.html;
      const el = t.content.firstElementChild;
      if (!el) continue;
      el.dataset.n = p.n;
      inner.append(el);
      if (p.dropped) showWarning('A paragraph is too long to show whole: ' + p.dropped + ' characters left out.');
    }
    if (r.end) view.atEnd = true;
    if (r.pageDone || !r.cut) return sheet;
    from = r.next;
  }
  return sheet;
}

async function showPage(page) {
  const ix = view.index;
  if (page !== 'last' && ix && ix.complete && page >= ix.pages) page = Math.max(ix.pages - 1, 0);
  const epoch = ++view.epoch;
  view.loading = true;
  view.atEnd = false;
  const pages = $('pages');
  pages.replaceChildren();
  $('status').textContent = 'Loading…';
  try {
    const sheet = await loadPage(page, epoch);
    if (epoch !== view.epoch) return;
    if (!sheet) { $('status').textContent = 'No such page.'; return; }
    view.first = view.last = Number(sheet.dataset.page);
    pages.append(topSentinel(), sheet, bottomSentinel());
    sheet.scrollIntoView({ block: 'start' });
    window.scrollBy(0, -80);
    $('status').textContent = '';
    updateCounter();
  } finally {
    if (epoch === view.epoch) view.loading = false;
  }
  fillViewport(epoch);
}

// Keeps loading the next pages while the bottom of the last one is in view.
async function fillViewport(epoch) {
  for (let i = 0; i < 50 && epoch === view.epoch && !view.atEnd; ++i) {
    const s = $('pages').querySelector('.sentinel.bottom');
    if (!s || s.getBoundingClientRect().top > window.innerHeight * 2) return;
    if (!await nextPage(epoch)) return;
  }
}

async function nextPage(epoch) {
  if (view.loading || view.atEnd) return false;
  view.loading = true;
  try {
    const sheet = await loadPage(view.last + 1, epoch);
    if (epoch !== view.epoch) return false;
    if (!sheet) { view.atEnd = true; $('status').textContent = 'End of the document.'; return false; }
    view.last = Number(sheet.dataset.page);
    $('pages').querySelector('.sentinel.bottom').before(sheet);
    updateCounter();
    return true;
  } finally {
    if (epoch === view.epoch) view.loading = false;
  }
}

async function previousPage(epoch) {
  if (view.loading || view.first === 0) return;
  view.loading = true;
  try {
    const sheet = await loadPage(view.first - 1, epoch);
    if (epoch !== view.epoch || !sheet) return;
    const before = document.documentElement.scrollHeight;
    $('pages').querySelector('.sentinel.top').after(sheet);
    window.scrollBy(0, document.documentElement.scrollHeight - before);
    view.first = Number(sheet.dataset.page);
  } finally {
    if (epoch === view.epoch) view.loading = false;
  }
}

const observer = new IntersectionObserver((entries) => {
  for (const e of entries) {
    if (!e.isIntersecting) continue;
    if (e.target.classList.contains('bottom')) nextPage(view.epoch).then(() => fillViewport(view.epoch));
    else previousPage(view.epoch);
  }
}, { rootMargin: '600px 0px' });

function topSentinel() {
  const s = document.createElement('div');
  s.className = 'sentinel top';
  observer.observe(s);
  return s;
}
function bottomSentinel() {
  const s = document.createElement('div');
  s.className = 'sentinel bottom';
  observer.observe(s);
  return s;
}

async function jump(text) {
  text = text.trim().toLowerCase();
  if (!text) return;
  if (text === 'last' || text === 'end') return showPage('last');
  const pct = text.match(/^(\d+(?:\.\d+)?)\s*%$/);
  if (pct) {
    const r = await untilReady('/api/locate', { doc: view.doc, percent: pct[1] });
    return showPage(r.page);
  }
  const n = parseInt(text, 10);
  if (n >= 1) return showPage(n - 1);
}

// --- Find ------------------------------------------------------------------

function clearMarks() {
  for (const m of document.querySelectorAll('mark.hit')) {
    const parent = m.parentNode;
    while (m.firstChild) parent.insertBefore(m.firstChild, m);
    m.remove();
    parent.normalize();
  }
}

// The occurrences of `needle` (folded) in paragraph element `p`.
function occurrences(p, needle) {
  const text = fold(p.textContent);
  const out = [];
  for (let at = text.indexOf(needle); at >= 0 && needle; at = text.indexOf(needle, at + 1)) out.push(at);
  return out;
}

// Wraps characters start..start+len of `p`'s text in <mark class="hit">.
function markRange(p, start, len) {
  const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
  const pieces = [];
  let pos = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const end = pos + node.data.length;
    const a = Math.max(start, pos), b = Math.min(start + len, end);
    if (a < b) pieces.push([node, a - pos, b - pos]);
    pos = end;
  }
  let first = null;
  for (const [node, a, b] of pieces) {
    const r = document.createRange();
    r.setStart(node, a);
    r.setEnd(node, b);
    const m = document.createElement('mark');
    m.className = 'hit';
    r.surroundContents(m);
    first = first || m;
  }
  return first;
}

function paragraphEl(n) { return document.querySelector('#pages p[data-n="' + n + '"]'); }

function firstVisibleParagraph() {
  for (const p of document.querySelectorAll('#pages p[data-n]')) {
    if (p.getBoundingClientRect().bottom > 80) return Number(p.dataset.n);
  }
  return 0;
}

async function showHit(n, page, k, needle) {
  let p = paragraphEl(n);
  if (!p) {
    await showPage(page);
    p = paragraphEl(n);
  }
  if (!p) return false;
  clearMarks();
  const occ = occurrences(p, needle);
  if (!occ.length) return false;
  if (k < 0) k = occ.length - 1;
  view.hit = { n, k, needle };
  const m = markRange(p, occ[k], needle.length);
  if (m) m.scrollIntoView({ block: 'center' });
  $('find-status').textContent = 'page ' + (page + 1);
  updateCounter();
  return true;
}

async function find(forward) {
  const needle = fold($('find').value);
  if (!needle) return;
  const status = $('find-status');
  const same = view.hit && view.hit.needle === needle;
  // The next or previous occurrence in the same paragraph first.
  if (same) {
    const p = paragraphEl(view.hit.n);
    if (p) {
      const occ = occurrences(p, needle);
      const k = view.hit.k + (forward ? 1 : -1);
      if (k >= 0 && k < occ.length) {
        const page = Number(p.closest('.sheet').dataset.page);
        return showHit(view.hit.n, page, k, needle);
      }
    }
  }
  let from = same ? view.hit.n + (forward ? 1 : 0) : firstVisibleParagraph();
  status.textContent = 'searching…';
  for (let i = 0; i < kMaxTries; ++i) {
    const r = await untilReady('/api/find', { doc: view.doc, q: $('find').value, from: String(from), dir: forward ? 'next' : 'prev' });
    if (r.found) return showHit(r.paragraph, r.page, forward ? 0 : -1, needle);
    if (r.end) { status.textContent = 'no more hits ' + (forward ? 'below' : 'above'); return false; }
    from = r.resume;
    status.textContent = 'searching… ' + Math.floor(100 * r.index.position / Math.max(view.size, 1)) + '%';
  }
  return false;
}

// --- Wiring ----------------------------------------------------------------

function route() {
  const h = new URLSearchParams(location.hash.slice(1));
  const doc = h.get('doc');
  const page = h.has('page') ? Math.max(0, parseInt(h.get('page'), 10) - 1 || 0) : 0;
  if (doc) openDocument(doc, page).catch((e) => { $('status').textContent = e.message; showWarning(e.message); });
  else { view.doc = null; ++view.epoch; showLibrary().catch((e) => { $('library-count').textContent = e.message; }); }
}

window.addEventListener('hashchange', route);
window.addEventListener('scroll', () => { if (view.doc) updateCounter(); }, { passive: true });
$('filter').addEventListener('input', renderLibrary);
$('sort').addEventListener('change', renderLibrary);
$('jump-go').addEventListener('click', () => jump($('jump').value));
$('jump').addEventListener('keydown', (e) => { if (e.key === 'Enter') jump($('jump').value); });
$('next-page').addEventListener('click', () => showPage(currentPage() + 1));
$('prev-page').addEventListener('click', () => showPage(Math.max(0, currentPage() - 1)));
$('find-next').addEventListener('click', () => find(true));
$('find-prev').addEventListener('click', () => find(false));
$('find').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') { e.preventDefault(); find(!e.shiftKey); }
  if (e.key === 'Escape') { clearMarks(); view.hit = null; $('find').blur(); }
});
document.addEventListener('keydown', (e) => {
  if (!view.doc || e.target.tagName === 'INPUT' || e.ctrlKey || e.metaKey || e.altKey) return;
  const keys = {
    j: () => showPage(currentPage() + 1), ArrowRight: () => showPage(currentPage() + 1),
    k: () => showPage(Math.max(0, currentPage() - 1)), ArrowLeft: () => showPage(Math.max(0, currentPage() - 1)),
    g: () => showPage(0), Home: () => showPage(0), G: () => showPage('last'), End: () => showPage('last'),
    n: () => find(true), N: () => find(false),
    '/': () => $('find').focus(), Escape: () => { location.hash = ''; },
  };
  const act = keys[e.key];
  if (act) { e.preventDefault(); act(); }
});
route();
