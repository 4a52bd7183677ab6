// dxview's page: the library of documents under the root, and a document
// read page by page from the server, as far as the reader scrolls.
//
// The document's pages live in a bounded window: at most kWindow sheets are
// in the DOM; the pages above and below them that were shown before are
// two spacers of their measured heights, so the page keeps its length and
// its memory stays flat however far one scrolls.  The place is in the URL
// (#doc=NAME&page=K), kept up to date as one reads; a jump is a history
// entry.  Every request of a document carries the signal of the reader's
// current place: moving on (another jump, search, document) cancels it.
//
// With a full-text index of the library, the library view has a search box
// (#search=QUERY); a hit opens its document at its paragraph at once
// (#doc=NAME&hit=ID&q=QUERY), from the checkpoint the index stored, and
// moves to the page it lies on once the document's pages are counted.
'use strict';

const $ = (id) => document.getElementById(id);
const sleep = (ms, signal) => new Promise((resolve, reject) => {
  const t = setTimeout(resolve, ms);
  if (signal) signal.addEventListener('abort', () => { clearTimeout(t); reject(signal.reason); }, { once: true });
});
const kMaxTries = 3000;   // bound on every ask-again loop
const kRetryMs = 100;
const kWindow = 8;        // sheets in the DOM at most
const kNoParagraph = 4294967295;  // "after the last paragraph", for a search backwards from the end

async function getJson(path, params, signal) {
  const url = path + '?' + new URLSearchParams(params).toString();
  const signals = [AbortSignal.timeout(60000)];
  if (signal) signals.push(signal);
  const res = await fetch(url, { signal: AbortSignal.any(signals) });
  const body = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok) {
    const e = new Error(body.error || ('HTTP ' + res.status));
    e.status = res.status;
    throw e;
  }
  return body;
}

// Asks again while the server says "pending" (its index is not there yet).
async function untilReady(path, params, signal) {
  for (let i = 0; i < kMaxTries; ++i) {
    const r = await getJson(path, params, signal);
    if (!r.pending) return r;
    if (r.index) showIndex(r.index);
    await sleep(kRetryMs, signal);
  }
  throw new Error('the server did not get there in time');
}

function fold(s) { return s.replace(/[A-Z]/g, (c) => c.toLowerCase()); }
const numberText = (n) => Number(n).toLocaleString('en-US');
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

const library = { files: [], infos: new Map(), rows: new Map(), fetching: false };
const kKinds = { dx: 'DX', damaged: 'damaged', 'not-dx': 'not DX', refused: 'refused', unreadable: 'unreadable' };

async function showLibrary() {
  $('document-view').hidden = true;
  $('library-view').hidden = false;
  $('doc-title').textContent = '';
  document.title = 'dxview';
  const lib = await getJson('/api/library', {});
  library.files = lib.files;
  // What names a file to the server: its name, or, for a name that is not
  // UTF-8, a NUL (which no file name holds) and its exact bytes in base64.
  for (const f of library.files) f.key = f.nameBytes ? '\u0000' + f.nameBytes : f.name;
  $('doc-title').textContent = lib.root + (lib.truncated ? ' (list cut short)' : '');
  syncBar();
  renderLibrary();
  fetchInfos();
  await showSearchState();
}

function fillFigures(tr, f) {
  const info = f.info || library.infos.get(f.key);
  const cells = tr.children;
  cells[5].textContent = info ? numberText(info.paragraphs) : '';
  cells[6].textContent = info ? numberText(info.words) : '';
  cells[7].textContent = info ? numberText(info.characters) : '';
  const warnings = info && info.warnings ? info.warnings : [];
  if (warnings.length && f.status === 'dx') { f.status = 'damaged'; f.reason = warnings.join('; '); }
  cells[8].textContent = f.reason || '';
  tr.className = f.status;
  const badge = cells[1].firstChild;
  badge.className = 'badge ' + f.status;
  badge.textContent = kKinds[f.status] || f.status;
}

function renderLibrary() {
  const filter = fold($('filter').value.trim());
  const sort = $('sort').value;
  const files = library.files.filter((f) => fold(f.name).includes(filter));
  files.sort((a, b) => sort === 'size' ? a.size - b.size
    : sort === 'date' ? a.mtime - b.mtime : (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const body = $('library').tBodies[0];
  body.replaceChildren();
  library.rows.clear();
  for (const f of files) {
    const tr = document.createElement('tr');
    tr.dataset.name = f.name;
    library.rows.set(f.key, tr);
    const name = document.createElement('td');
    if (f.status === 'dx' || f.status === 'damaged') {
      const a = document.createElement('a');
      a.href = '#doc=' + encodeURIComponent(f.key);
      a.textContent = f.name;
      name.append(a);
    } else {
      name.textContent = f.name;
    }
    const kind = document.createElement('td');
    kind.append(document.createElement('span'));
    tr.append(name, kind, td(f.generation || '–'), td(sizeText(f.size), 'num'),
      td(new Date(f.mtime * 1000).toISOString().slice(0, 16).replace('T', ' ')),
      td('', 'num'), td('', 'num'), td('', 'num'), td(''));
    fillFigures(tr, f);
    body.append(tr);
  }
  $('library-count').textContent = files.length + ' of ' + library.files.length + ' files';
}

// The --info figures of the smaller documents, many to a request (each
// change of the table costs a layout of all its rows, so rows are filled a
// batch at a time), two requests at a time; a document the server did not
// finish in one answer is asked for again later.
const kInfoBatch = 48;
async function fetchInfos() {
  if (library.fetching) return;
  library.fetching = true;
  const queue = library.files.filter((f) => !f.info && f.size <= 16 * 1024 * 1024
    && (f.status === 'dx' || f.status === 'damaged'));
  const tries = new Map();
  const worker = async () => {
    while (queue.length && !$('library-view').hidden) {
      // A batch whose names fit in a request line.
      const batch = [];
      for (let length = 0; queue.length && batch.length < kInfoBatch && length < 6000;) {
        const f = queue.shift();
        batch.push(f);
        length += encodeURIComponent(f.key).length + 5;
      }
      const params = new URLSearchParams();
      for (const f of batch) params.append('doc', f.key);
      let answer;
      try {
        answer = await getJson('/api/infos', params);
      } catch (e) { continue; /* these rows stay blank */ }
      answer.infos.forEach((r, i) => {
        const f = batch[i];
        if (r.pending) {
          const n = (tries.get(f.key) || 0) + 1;
          tries.set(f.key, n);
          if (n < kMaxTries) queue.push(f);
          return;
        }
        if (!r.info) return;
        library.infos.set(f.key, r.info);
        if (r.index && r.index.warning && f.status === 'dx') { f.status = 'damaged'; f.reason = r.index.warning; }
        const tr = library.rows.get(f.key);
        if (tr) fillFigures(tr, f);
      });
    }
  };
  try { await Promise.all([worker(), worker()]); } finally { library.fetching = false; }
}

// --- The library's search ----------------------------------------------------

const librarySearch = { ctl: null, query: null, turn: 0 };

// Per character, so that offsets in the text stay offsets in the result.
const lower = (s) => s.replace(/./gsu, (c) => { const l = c.toLowerCase(); return l.length === c.length ? l : c; });
const isWordChar = (c) => c !== undefined && /[\p{L}\p{N}_]/u.test(c);

// The form shows when the server has an index.
async function showSearchState() {
  let s;
  try { s = await getJson('/api/search', {}); } catch (e) { return; }
  $('search-form').hidden = !s.enabled;
  const status = $('search-status');
  if (s.enabled && s.building && !librarySearch.query) status.textContent = 'The library’s index is being built…';
  else if (!librarySearch.query) status.textContent = s.enabled ? numberText(s.documents) + ' documents in the index' : '';
}

// The words of a full-text query, to mark where a hit is shown: each word
// and prefix (word*), the words of phrases; NOT's operand, the operators
// and NEAR's distance left out.
function queryTerms(q) {
  const terms = [];
  let skip = false;
  for (const m of String(q).matchAll(/([\p{L}\p{N}_]+)(\*?)(\)?)/gu)) {
    const w = m[1];
    if (w === 'AND' || w === 'OR' || w === 'NEAR') continue;
    if (w === 'NOT') { skip = true; continue; }
    if (skip) { skip = false; continue; }
    if (/^\d+$/.test(w) && m[3]) continue;
    terms.push({ word: lower(w), prefix: m[2] === '*' });
  }
  return terms;
}

// Marks the query's words in paragraph element `p`; the number marked.
function markTerms(p, terms) {
  const text = lower(p.textContent);
  const ranges = [];
  for (const t of terms) {
    for (let at = text.indexOf(t.word); at >= 0 && t.word; at = text.indexOf(t.word, at + 1)) {
      let end = at + t.word.length;
      if (isWordChar(text[at - 1]) || (!t.prefix && isWordChar(text[end]))) continue;
      while (t.prefix && isWordChar(text[end])) ++end;
      ranges.push([at, end]);
    }
  }
  ranges.sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push(r.slice());
  }
  for (let i = merged.length - 1; i >= 0; --i) markRange(p, merged[i][0], merged[i][1] - merged[i][0], false, 'query');
  return merged.length;
}

async function runSearch(q) {
  if (librarySearch.ctl) librarySearch.ctl.abort();
  const ctl = librarySearch.ctl = new AbortController();
  librarySearch.query = q;
  const status = $('search-status');
  status.classList.remove('error');
  status.textContent = 'Searching…';
  let r;
  try {
    for (let i = 0; ; ++i) {
      try {
        r = await getJson('/api/search', { q, limit: '100' }, ctl.signal);
        break;
      } catch (e) {
        // 503: the index the server builds is not there yet.
        if (e.status !== 503 || i >= kMaxTries) throw e;
        status.textContent = 'The library’s index is being built…';
        await sleep(500, ctl.signal);
      }
    }
  } catch (e) {
    if (ctl.signal.aborted) return;
    $('search-results').hidden = true;
    status.classList.add('error');
    status.textContent = e.message;
    return;
  }
  if (ctl.signal.aborted) return;
  const list = $('hits');
  list.replaceChildren();
  for (const h of r.hits) list.append(hitItem(h, q));
  $('search-heading').textContent = r.hits.length
    ? numberText(r.hits.length) + (r.hits.length === 1 ? ' hit' : ' hits') + ' for “' + q + '”, best first'
    : 'No hits for “' + q + '”';
  $('search-results').hidden = false;
  const notes = [];
  if (r.outside) notes.push(numberText(r.outside) + ' in documents outside this library left out');
  if (r.stale.length) notes.push(numberText(r.stale.length) + ' changed since they were indexed' + (r.state.building ? ' (being indexed again)' : ''));
  status.textContent = notes.join('; ');
}

function hitItem(h, q) {
  const li = document.createElement('li');
  const key = h.nameBytes ? '\u0000' + h.nameBytes : h.name;
  const a = document.createElement('a');
  a.textContent = h.name;
  const where = document.createElement('span');
  where.className = 'where';
  where.textContent = 'paragraph ' + numberText(h.paragraph + 1);
  where.title = 'line ' + h.layoutLine + ' of page ' + h.layoutPage + ' of the laid-out text';
  li.append(a, where);
  if (h.stale) {
    // The index's place in it is no longer sure: the document opens at its start.
    a.href = '#' + new URLSearchParams({ doc: key }).toString();
    const s = document.createElement('span');
    s.className = 'stale';
    s.textContent = 'changed since it was indexed';
    li.append(s);
  } else {
    a.href = '#' + new URLSearchParams({ doc: key, hit: String(h.id), q }).toString();
  }
  if (h.snippet.length) {
    const p = document.createElement('p');
    p.className = 'snippet';
    for (const piece of h.snippet) {
      if (!piece.mark) { p.append(piece.text); continue; }
      const m = document.createElement('mark');
      m.className = 'query';
      m.textContent = piece.text;
      p.append(m);
    }
    li.append(p);
  }
  return li;
}

// --- The document ----------------------------------------------------------

const view = {
  doc: null, size: 0, index: null, info: null,
  nav: new AbortController(),  // the reader's current place; aborted when they move on
  docCtl: new AbortController(),  // the document open; aborted when another opens or the library shows
  base: 0, heights: [],        // measured heights of the pages base.. shown so far
  first: 0, last: -1,          // the pages in the DOM
  end: -1,                     // the last page, once a reading met the end
  epoch: 0,                    // bumped by every jump: a stale load stops
  pumping: false, again: false,
  zoom: 1, fit: null,          // fit: fit-width on (true/false), null until first decided
  shownPage: -1,
  excerpt: null,               // a hit shown before its page is known: {id, paragraph}
  opening: null,               // the id of the hit opened last
  hit: null,                   // the hit opened: {n, terms}, marked wherever its paragraph shows
};

// Tells the server the reader left a document, so that it stops building
// that document's index in the background (it goes on when the document is
// asked for again).  Sent as the page goes too; a lost word costs nothing.
function tellLeft(name) {
  if (!name) return;
  fetch('/api/leave?' + new URLSearchParams({ doc: name }), { keepalive: true }).catch(() => {});
}

// Leaves the document: what watches it stops.
function leaveDocument() {
  view.docCtl.abort();
  view.docCtl = new AbortController();
  if (view.doc) tellLeft(view.doc);
  return view.docCtl.signal;
}

function moveOn() {
  view.nav.abort();
  view.nav = new AbortController();
  ++view.epoch;
  return view.nav.signal;
}

function showIndex(ix) {
  if (!ix) return;
  view.index = ix;
  if (ix.warning) showWarning(ix.warning);
  updateCounter();
  showFigures();
}

// The damage banner: what the host library found, one line each.
function showWarning(text) {
  const w = $('warning');
  const lines = [...w.querySelectorAll('li')].map((li) => li.textContent);
  for (const t of String(text).split('; ')) {
    if (!t || lines.includes(t)) continue;
    if (w.hidden) {
      w.hidden = false;
      w.replaceChildren();
      const h = document.createElement('strong');
      h.textContent = 'This document is damaged. What decodes is shown.';
      w.append(h, document.createElement('ul'));
    }
    const li = document.createElement('li');
    li.textContent = t;
    w.querySelector('ul').append(li);
    lines.push(t);
  }
}

function showFigures() {
  const ix = view.index, info = view.info;
  if (!view.doc || !ix) return;
  const parts = [view.generation ? 'Generation ' + view.generation : '', sizeText(view.size)];
  if (info) {
    parts.push(numberText(info.paragraphs) + ' paragraphs', numberText(info.words) + ' words');
  } else {
    parts.push(numberText(ix.paragraphs) + (ix.complete ? '' : '+') + ' paragraphs');
  }
  const pages = Math.max(ix.pages, ix.complete ? 1 : 0);
  parts.push(numberText(pages) + (ix.complete ? '' : '+') + (pages === 1 && ix.complete ? ' page' : ' pages'));
  if (ix.warning || (info && info.warnings && info.warnings.length)) parts.push('damaged');
  else if (ix.complete) parts.push('no damage found');
  $('figures').textContent = parts.filter(Boolean).join(' · ');
}

const sheets = () => [...$('pages').querySelectorAll('.sheet')];
const scrolledToEnd = () => window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 4;

function totalPages() {
  const ix = view.index;
  if (ix && ix.complete) return Math.max(ix.pages, 1);
  return null;
}

// The page the reader is at: the sheet across the upper third of the view;
// the last page when the view has reached the end of the document, the
// first at the very top.
function currentPage() {
  const list = sheets();
  if (!list.length) return Math.max(view.shownPage, 0);
  if (window.scrollY <= 0 && view.first === view.base) return view.first;
  const total = totalPages();
  if (scrolledToEnd() && view.end >= 0 && view.last === view.end) return view.end;
  if (scrolledToEnd() && total !== null && view.last === total - 1) return view.last;
  const mid = window.innerHeight / 3;
  for (const s of list) {
    if (s.getBoundingClientRect().bottom > mid) return Number(s.dataset.page);
  }
  return Number(list[list.length - 1].dataset.page);
}

function updateCounter() {
  if (!view.doc) return;
  if (view.excerpt) {
    $('page-counter').textContent = 'Paragraph ' + numberText(view.excerpt.paragraph + 1);
    return;
  }
  const ix = view.index;
  let total = '–';
  if (ix) {
    total = ix.complete ? numberText(Math.max(ix.pages, 1))
      : numberText(ix.pages) + '+ (indexing ' + Math.floor(100 * ix.position / Math.max(view.size, 1)) + '%)';
  }
  const page = currentPage();
  $('page-counter').textContent = 'Page ' + numberText(page + 1) + ' of ' + total;
  if (page !== view.shownPage && sheets().length) {
    view.shownPage = page;
    history.replaceState(null, '', placeHash(view.doc, page));
  }
}

function placeHash(doc, page) {
  return '#' + new URLSearchParams({ doc, page: String(page + 1) }).toString();
}

function clearDocument() {
  for (const s of sheets()) s.remove();
  for (const s of $('pages').querySelectorAll('.excerpt')) s.remove();
  view.excerpt = null;
  $('spacer-top').style.height = '0px';
  $('spacer-bottom').style.height = '0px';
  view.heights = [];
  view.base = 0;
  view.first = 0;
  view.last = -1;
}

async function openDocument(name, page, hit) {
  const docSignal = leaveDocument();
  const signal = moveOn();
  $('library-view').hidden = true;
  $('document-view').hidden = false;
  const w = $('warning');
  w.hidden = true;
  w.replaceChildren();
  $('find-status').textContent = '';
  $('jump-error').textContent = '';
  $('figures').textContent = '';
  $('downloads').querySelector('ul').replaceChildren();
  $('downloads').hidden = true;
  $('print').hidden = true;
  $('page-counter').textContent = 'Page – of –';
  clearDocument();
  clearFind();
  // A name that is not UTF-8 is shown as the library lists it (its key is
  // its bytes in base64).
  const listed = library.files.find((f) => f.key === name);
  const shown = listed ? listed.name : name.startsWith('\u0000') ? 'document' : name;
  $('doc-title').textContent = shown;
  document.title = shown + ' – dxview';
  view.doc = name;
  view.index = null;
  view.info = null;
  view.end = -1;
  view.shownPage = -1;
  view.hit = null;
  view.opening = hit ? String(hit.id) : null;
  $('status').textContent = 'Opening…';
  let d;
  try {
    d = await getJson('/api/doc', { doc: name }, signal);
  } catch (e) {
    if (signal.aborted) return;
    $('status').textContent = '';
    showError('This document cannot be shown: ' + e.message);
    return;
  }
  view.size = d.size;
  view.generation = d.generation;
  $('doc-title').textContent = d.name + ' — ' + d.format + ', ' + sizeText(d.size);
  document.title = d.name + ' – dxview';
  syncBar();
  const list = $('downloads').querySelector('ul');
  for (const f of d.downloads) {
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = '/api/download?' + new URLSearchParams({ doc: name, format: f.format });
    a.textContent = (f.label || f.format) + ' (.' + f.extension + ')';
    a.setAttribute('download', '');
    li.append(a);
    list.append(li);
  }
  $('downloads').hidden = false;
  $('print').hidden = false;
  showIndex(d.index);
  decideZoom();
  watchIndex(name, docSignal);
  if (hit) await openHit(hit.id, hit.q);
  else await showPage(page || 0, false);
}

// --- A hit of the library's search ---------------------------------------------

// The paragraphs of an answer into `inner`, each with its number.
function appendParagraphs(inner, paragraphs) {
  const t = document.createElement('template');
  for (const p of paragraphs) {
    t.innerHTML = p.html;
    const el = t.content.firstElementChild;
    if (!el) continue;
    el.dataset.n = p.n;
    inner.append(el);
    if (p.dropped) showWarning('a paragraph is too long to show whole: ' + p.dropped + ' characters left out');
  }
}

// Marks the hit's paragraph and the query's words in it.
function markHit(root) {
  if (!view.hit) return null;
  const p = root.querySelector('p[data-n="' + view.hit.n + '"]');
  if (!p || p.classList.contains('search-hit')) return p;
  p.classList.add('search-hit');
  markTerms(p, view.hit.terms);
  return p;
}

// Opens hit `id` of the library's search: at once at its paragraph from
// the index's checkpoint (an excerpt, when the document's own pages are
// not counted that far yet), then on the page it lies on.
async function openHit(id, q) {
  const signal = moveOn();
  view.opening = String(id);
  clearDocument();
  $('status').classList.remove('error');
  $('status').textContent = 'Opening the hit…';
  let r;
  try {
    r = await getJson('/api/hit', { id: String(id), count: '40' }, signal);
  } catch (e) {
    if (!signal.aborted) showError('This hit cannot be opened: ' + e.message);
    return;
  }
  if (signal.aborted) return;
  showIndex(r.index);
  view.hit = { n: r.paragraph, terms: queryTerms(q || '') };
  if (r.exact) return hitOnPage(r);
  const ex = document.createElement('section');
  ex.className = 'excerpt';
  ex.setAttribute('aria-label', 'From paragraph ' + numberText(r.paragraph + 1));
  const inner = document.createElement('div');
  inner.className = 'page';
  const note = document.createElement('p');
  note.className = 'excerpt-note';
  note.textContent = 'From paragraph ' + numberText(r.paragraph + 1) + ', where the library’s index found it. '
    + 'The page it is on follows once the document’s pages are counted.';
  inner.append(note);
  appendParagraphs(inner, r.paragraphs);
  ex.append(inner);
  let next = r.next;
  if (!r.end) {
    const more = document.createElement('button');
    more.type = 'button';
    more.textContent = 'More';
    more.addEventListener('click', async () => {
      const m = await getJson('/api/hit', { id: String(id), from: String(next), count: '40' }, signal);
      appendParagraphs(inner, m.paragraphs);
      next = m.next;
      if (m.end) more.remove();
    });
    ex.append(more);
  }
  $('spacer-bottom').before(ex);
  view.excerpt = { id, paragraph: r.paragraph };
  const p = markHit(ex);
  if (p) p.scrollIntoView({ block: 'center' });
  $('status').textContent = '';
  updateCounter();
  // The page replaces the excerpt once it is known, while the hit is
  // still in view (the reader who went on reading keeps the excerpt).
  try {
    for (let i = 0; i < kMaxTries && !signal.aborted; ++i) {
      await sleep(250, signal);
      const d = await getJson('/api/doc', { doc: view.doc }, signal);
      showIndex(d.index);
      if (d.index.paragraphs <= r.paragraph) continue;
      const box = p ? p.getBoundingClientRect() : null;
      if (box && (box.bottom < toolbarHeight() || box.top > window.innerHeight)) return;
      const exact = await getJson('/api/hit', { id: String(id), count: '1' }, signal);
      if (exact.exact && !signal.aborted) return hitOnPage(exact, box ? box.top : null);
    }
  } catch (e) { /* moved on */ }
}

// Shows the page of the hit's paragraph (answer `r`, exact), the paragraph
// at `top` on the screen (or in the middle).
async function hitOnPage(r, top = null) {
  const page = r.paragraphs.length ? r.paragraphs[0].page : 0;
  const sheet = await showPage(page, false);
  if (!sheet) return;
  const p = markHit(sheet);
  if (!p) return;
  if (top === null) p.scrollIntoView({ block: 'center' });
  else window.scrollBy(0, p.getBoundingClientRect().top - top);
}

function showError(text) {
  const s = $('status');
  s.textContent = text;
  s.classList.add('error');
}

// Polls the index state while it is being built, for the page counter and
// the figures; stops when the reader leaves the document.
async function watchIndex(name, signal) {
  try {
    for (let i = 0; i < 100000 && !signal.aborted; ++i) {
      if (view.index && view.index.complete) break;
      await sleep(500, signal);
      const d = await getJson('/api/doc', { doc: name }, signal);
      if (view.doc === name) showIndex(d.index);
    }
    const r = await untilReady('/api/info', { doc: name }, signal);
    if (view.doc === name && r.info) {
      view.info = r.info;
      for (const w of r.info.warnings || []) showWarning(w);
      showFigures();
      updateCounter();
    }
  } catch (e) { /* left as it is */ }
}

function makeSheet(page) {
  const sheet = document.createElement('section');
  sheet.className = 'sheet';
  sheet.dataset.page = page;
  sheet.setAttribute('aria-label', 'Page ' + (page + 1));
  const inner = document.createElement('div');
  inner.className = 'page';
  sheet.append(inner);
  const num = document.createElement('div');
  num.className = 'sheet-number';
  num.setAttribute('aria-hidden', 'true');
  num.textContent = 'page ' + (page + 1);
  sheet.append(num);
  return sheet;
}

// Fetches page `page` (a number from 0, or 'last') into a new sheet.
// Returns the sheet, or null past the end of the document.
async function loadPage(page, signal) {
  let from = 0, sheet = null, number = page;
  for (let i = 0; i < kMaxTries; ++i) {
    const r = await untilReady('/api/page', { doc: view.doc, page: String(number), from: String(from) }, signal);
    showIndex(r.index);
    if (r.warning) showWarning('decoding stopped: ' + r.warning);
    if (!sheet && page !== 'last' && r.page !== page) return null; // past the last page
    number = r.page;
    if (!sheet) sheet = makeSheet(number);
    const inner = sheet.firstChild;
    appendParagraphs(inner, r.paragraphs);
    if (r.end) view.end = number;
    if (r.pageDone || !r.cut) {
      if (!inner.firstChild) {
        // A page that a long paragraph fills from the page before.
        const note = document.createElement('div');
        note.className = 'goes-on';
        note.textContent = 'The paragraph of the page before goes on over this page (see the PDF download).';
        inner.append(note);
      }
      markSheet(sheet);
      return sheet;
    }
    from = r.next;
  }
  return sheet;
}

function heightOf(sheet) {
  const r = sheet.getBoundingClientRect();
  return r.height + parseFloat(getComputedStyle(sheet).marginBottom || '0');
}
const sum = (a, from, to) => { let s = 0; for (let i = from; i < to; ++i) s += a[i]; return s; };
const knownLast = () => view.base + view.heights.length - 1;
function setSpacers() {
  const i = view.first - view.base, j = view.last - view.base;
  $('spacer-top').style.height = sum(view.heights, 0, i) + 'px';
  $('spacer-bottom').style.height = sum(view.heights, j + 1, view.heights.length) + 'px';
}

// Shows page `page` (from 0, or 'last') at the top of the view: a jump.
// `push`: the jump is a history entry.
async function showPage(page, push = true) {
  const total = totalPages();
  if (page !== 'last' && total !== null && page >= total) page = total - 1;
  const signal = moveOn();
  clearDocument();
  $('status').classList.remove('error');
  $('status').textContent = 'Loading…';
  let sheet;
  try {
    sheet = await loadPage(page, signal);
  } catch (e) {
    if (!signal.aborted) showError('The page could not be read: ' + e.message);
    return;
  }
  if (signal.aborted) return;
  if (!sheet) {
    const t = totalPages();
    showError(t !== null ? 'The document has ' + numberText(t) + ' pages.' : 'No such page.');
    return;
  }
  const number = Number(sheet.dataset.page);
  $('spacer-bottom').before(sheet);
  view.base = view.first = view.last = number;
  view.heights = [heightOf(sheet)];
  const hash = placeHash(view.doc, number);
  if (push && location.hash !== hash) history.pushState(null, '', hash);
  else history.replaceState(null, '', hash);
  view.shownPage = number;
  sheet.scrollIntoView({ block: 'start' });
  window.scrollBy(0, -toolbarHeight());
  $('status').textContent = '';
  updateCounter();
  pump();
  return sheet;
}

// The tools stick below the title bar, whatever its height.
function syncBar() {
  document.documentElement.style.setProperty('--bar-height', $('bar').getBoundingClientRect().height + 'px');
}

function toolbarHeight() {
  return $('bar').getBoundingClientRect().height + $('doc-tools').getBoundingClientRect().height + 4;
}

// Keeps the window of sheets around the view: loads the pages next to it
// while they are within a screen or two, turns the far ones into spacer,
// and rebuilds the window where the view has jumped into a spacer (the
// scroll bar dragged).  One pump runs at a time; a call while it runs asks
// it to look again.
async function pump() {
  if (view.pumping) { view.again = true; return; }
  view.pumping = true;
  const epoch = view.epoch, signal = view.nav.signal;
  try {
    for (let i = 0; i < 1000 && epoch === view.epoch; ++i) {
      view.again = false;
      if (!await pumpOnce(signal)) {
        if (!view.again) break;
      }
      updateCounter();
    }
  } catch (e) {
    if (!signal.aborted) showError('Loading stopped: ' + e.message + '. Scroll to try again.');
  } finally {
    view.pumping = false;
  }
}

async function pumpOnce(signal) {
  const list = sheets();
  if (!list.length) return false;
  const H = window.innerHeight;
  const top = list[0].getBoundingClientRect().top;
  const bottom = list[list.length - 1].getBoundingClientRect().bottom;
  if (bottom < -H || top > 2 * H) return rewindow(signal);
  const atEnd = view.end >= 0 && view.last >= view.end;
  if (bottom < 2 * H && !atEnd) {
    if (!await addBelow(signal)) return false;
    trim(true);
    return true;
  }
  if (top > -H && view.first > 0) {
    if (!await addAbove(signal)) return false;
    trim(false);
    return true;
  }
  if (atEnd) $('status').textContent = 'End of the document.';
  return false;
}

async function addBelow(signal) {
  const p = view.last + 1;
  const sheet = await loadPage(p, signal);
  if (signal.aborted) return false;
  if (!sheet) {
    view.end = view.last;
    $('status').textContent = 'End of the document.';
    return false;
  }
  $('spacer-bottom').before(sheet);
  view.last = p;
  if (p <= knownLast()) view.heights[p - view.base] = heightOf(sheet);
  else view.heights.push(heightOf(sheet));
  setSpacers();
  return true;
}

async function addAbove(signal) {
  const p = view.first - 1;
  const sheet = await loadPage(p, signal);
  if (signal.aborted || !sheet) return false;
  const old = p >= view.base ? view.heights[p - view.base] : 0;
  $('spacer-top').after(sheet);
  const h = heightOf(sheet);
  if (p >= view.base) {
    view.heights[p - view.base] = h;
  } else {
    view.heights.unshift(h);
    view.base = p;
  }
  view.first = p;
  setSpacers();
  // What is above the view grew by the difference: the view stays put.
  window.scrollBy(0, h - old);
  return true;
}

// Turns the sheets beyond kWindow into spacer: from the top after a load
// below, from the bottom after a load above.
function trim(fromTop) {
  let list = sheets();
  while (list.length > kWindow) {
    const s = fromTop ? list.shift() : list.pop();
    view.heights[Number(s.dataset.page) - view.base] = heightOf(s);
    s.remove();
    if (fromTop) ++view.first; else --view.last;
  }
  setSpacers();
}

// The view is inside a spacer: the page that lies there is loaded in the
// place it had, the window rebuilt around it.
async function rewindow(signal) {
  const y = toolbarHeight() - $('spacer-top').getBoundingClientRect().top;
  let p = view.base, acc = 0;
  while (p < knownLast() && acc + view.heights[p - view.base] <= y) acc += view.heights[p++ - view.base];
  const sheet = await loadPage(p, signal);
  if (signal.aborted || !sheet) return false;
  for (const s of sheets()) s.remove();
  view.first = view.last = p;
  $('spacer-bottom').before(sheet);
  view.heights[p - view.base] = heightOf(sheet);
  setSpacers();
  return true;
}

// --- Go to -------------------------------------------------------------------

// What the Go to box holds: {page} (from 0, or 'last'), {percent}, or {error}.
function parseJump(text) {
  const t = text.trim().toLowerCase();
  const total = totalPages();
  if (!t) return { error: 'Type a page number, a percentage such as 50%, or last.' };
  if (t === 'last' || t === 'end') return { page: 'last' };
  if (t === 'first' || t === 'start') return { page: 0 };
  const pct = t.match(/^(\d+(?:\.\d+)?)\s*%$/);
  if (pct) {
    const v = Number(pct[1]);
    if (v > 100) return { error: 'A percentage goes from 0% to 100%.' };
    return { percent: v };
  }
  if (/^\d+$/.test(t)) {
    const n = Number(t);
    if (n < 1) return { error: 'Pages are numbered from 1.' };
    if (total !== null && n > total) return { error: 'The document has ' + numberText(total) + ' pages: type 1 to ' + numberText(total) + '.' };
    return { page: n - 1 };
  }
  return { error: '“' + text.trim() + '” is not a page: type a page number, a percentage such as 50%, or last.' };
}

async function jump(text) {
  const j = parseJump(text);
  const err = $('jump-error');
  const input = $('jump');
  if (j.error) {
    err.textContent = j.error;
    input.setAttribute('aria-invalid', 'true');
    return;
  }
  err.textContent = '';
  input.removeAttribute('aria-invalid');
  if (j.percent !== undefined) {
    const signal = moveOn();
    $('status').textContent = 'Finding ' + j.percent + '%…';
    try {
      const r = await untilReady('/api/locate', { doc: view.doc, percent: String(j.percent) }, signal);
      return showPage(r.page);
    } catch (e) {
      if (!signal.aborted) showError(e.message);
      return;
    }
  }
  return showPage(j.page);
}

// --- Find ------------------------------------------------------------------

// The search: every occurrence in the sheets shown is marked, the current
// one stands out; the count of all of them comes from the server, in
// pieces, with the running count after each piece remembered, so that the
// place of a hit ("3 of 41") costs at most one piece more.
const search = {
  needle: '', ctl: null,
  n: -1, k: -1,             // paragraph and occurrence of the current hit
  total: null,              // occurrences in the whole document, once counted
  counted: [[0, 0]],        // [paragraph, occurrences before it], ascending
  ordinal: null,
};

function clearMarks(root = document) {
  for (const m of root.querySelectorAll('mark.hit')) {
    const parent = m.parentNode;
    while (m.firstChild) parent.insertBefore(m.firstChild, m);
    m.remove();
    parent.normalize();
  }
}

function clearFind() {
  if (search.ctl) search.ctl.abort();
  search.ctl = null;
  search.needle = '';
  search.n = search.k = -1;
  search.total = search.ordinal = null;
  search.counted = [[0, 0]];
  clearMarks();
}

// The occurrences of `needle` (folded) in paragraph element `p`.
function occurrences(p, needle) {
  const text = fold(p.textContent);
  const out = [];
  for (let at = text.indexOf(needle); at >= 0 && needle; at = text.indexOf(needle, at + 1)) out.push(at);
  return out;
}

// Wraps characters start..start+len of `p`'s text in <mark class="hit">.
function markRange(p, start, len, current, cls = 'hit') {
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
    m.className = cls !== 'hit' ? cls : current ? 'hit current' : 'hit';
    r.surroundContents(m);
    first = first || m;
  }
  return first;
}

// Marks every occurrence in paragraph `p`; returns the current one's mark.
function markParagraph(p) {
  const n = Number(p.dataset.n);
  const occ = occurrences(p, search.needle);
  let current = null;
  // Back to front, so that earlier offsets stay valid.  Overlapping
  // occurrences are marked once, from the first.
  let limit = Infinity;
  for (let i = occ.length - 1; i >= 0; --i) {
    const len = Math.min(search.needle.length, limit - occ[i]);
    const m = markRange(p, occ[i], len, n === search.n && i === search.k);
    if (n === search.n && i === search.k) current = m;
    limit = occ[i];
  }
  return current;
}

function markSheet(sheet) {
  markHit(sheet);
  if (!search.needle) return null;
  let current = null;
  for (const p of sheet.querySelectorAll('p[data-n]')) {
    if (!fold(p.textContent).includes(search.needle)) continue;
    current = markParagraph(p) || current;
  }
  return current;
}

function remark() {
  clearMarks();
  let current = null;
  for (const s of sheets()) current = markSheet(s) || current;
  return current;
}

function paragraphEl(n) { return document.querySelector('#pages p[data-n="' + n + '"]'); }

function firstVisibleParagraph() {
  const top = toolbarHeight();
  for (const p of document.querySelectorAll('#pages p[data-n]')) {
    if (p.getBoundingClientRect().bottom > top) return Number(p.dataset.n);
  }
  return 0;
}

function findText() {
  const s = $('find-status');
  if (!search.needle) { s.textContent = ''; return; }
  if (search.n < 0) return;
  const of = search.total !== null ? numberText(search.total) : '… (counting)';
  s.textContent = search.ordinal !== null ? numberText(search.ordinal) + ' of ' + of
    : 'counting…';
}

// The occurrences before paragraph `n`, from the nearest running count.
async function countBefore(n, signal) {
  let [at, before] = search.counted.filter(([p]) => p <= n).pop();
  for (let i = 0; i < kMaxTries && at < n; ++i) {
    const r = await untilReady('/api/count', { doc: view.doc, q: search.needle, from: String(at), to: String(n) }, signal);
    before += r.hits;
    if (r.next <= at) break;
    at = r.next;
    if (r.end) break;
  }
  return before;
}

// Counts the whole document, in pieces, remembering the running counts.
async function countAll(signal) {
  let at = 0, total = 0;
  for (let i = 0; i < 100000; ++i) {
    const r = await untilReady('/api/count', { doc: view.doc, q: search.needle, from: String(at) }, signal);
    total += r.hits;
    if (r.next > at) search.counted.push([r.next, total]);
    if (r.end) break;
    if (r.next <= at) return;
    at = r.next;
    if (search.n < 0) $('find-status').textContent = 'counting… ' + Math.floor(100 * r.position / Math.max(view.size, 1)) + '%';
  }
  search.total = total;
  findText();
}

async function showHit(n, page, k, signal) {
  let p = paragraphEl(n);
  if (!p) {
    await showPage(page);
    p = paragraphEl(n);
  }
  if (!p || signal.aborted) return false;
  const occ = occurrences(p, search.needle);
  if (!occ.length) return false;
  if (k < 0) k = occ.length - 1;
  search.n = n;
  search.k = k;
  const m = remark();
  if (m) m.scrollIntoView({ block: 'center' });
  search.ordinal = null;
  findText();
  updateCounter();
  countBefore(n, signal).then((before) => {
    if (signal.aborted || search.n !== n || search.k !== k) return;
    search.ordinal = before + k + 1;
    findText();
  }).catch(() => {});
  return true;
}

async function find(forward) {
  const needle = fold($('find').value);
  const status = $('find-status');
  if (!needle) { clearFind(); status.textContent = ''; return; }
  if (needle !== search.needle) {
    clearFind();
    search.needle = needle;
    // Cancelled by a new query, Escape or another document (clearFind);
    // the jumps to its hits do not cancel it.
    search.ctl = new AbortController();
    search.signal = search.ctl.signal;
    countAll(search.signal).catch(() => {});
  }
  const signal = search.signal;
  // The next or previous occurrence in the same paragraph first.
  if (search.n >= 0) {
    const p = paragraphEl(search.n);
    if (p) {
      const k = search.k + (forward ? 1 : -1);
      if (k >= 0 && k < occurrences(p, needle).length) {
        return showHit(search.n, Number(p.closest('.sheet').dataset.page), k, signal);
      }
    }
  }
  let from = search.n >= 0 ? search.n + (forward ? 1 : 0) : firstVisibleParagraph();
  let wrapped = false;
  status.textContent = 'searching…';
  try {
    for (let i = 0; i < kMaxTries; ++i) {
      const r = await untilReady('/api/find', { doc: view.doc, q: $('find').value, from: String(from), dir: forward ? 'next' : 'prev' }, signal);
      if (signal.aborted) return false;
      if (r.found) {
        await showHit(r.paragraph, r.page, forward ? 0 : -1, signal);
        if (wrapped) status.textContent += forward ? ' (from the top)' : ' (from the end)';
        return true;
      }
      if (r.end) {
        if (wrapped) {
          status.textContent = 'No hits for “' + $('find').value + '”.';
          remark();
          return false;
        }
        // Round again from the other end.
        wrapped = true;
        from = forward ? 0 : kNoParagraph;
        continue;
      }
      from = r.resume;
      status.textContent = 'searching… ' + Math.floor(100 * (r.position || 0) / Math.max(view.size, 1)) + '%';
    }
  } catch (e) {
    if (!signal.aborted) status.textContent = 'The search stopped: ' + e.message;
  }
  return false;
}

// --- Zoom ----------------------------------------------------------------------

const kZooms = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];

// The zoom at which a sheet fills the width the view gives it.
function fitZoom() {
  const probe = document.createElement('div');
  probe.className = 'sheet probe';
  probe.style.setProperty('--zoom', '1');
  $('pages').append(probe);
  const natural = probe.getBoundingClientRect().width;
  probe.remove();
  const room = $('pages').clientWidth - 16;
  return Math.max(0.2, Math.min(3, room / Math.max(natural, 1)));
}

function applyZoom(z, fit) {
  view.zoom = z;
  view.fit = fit;
  document.documentElement.style.setProperty('--zoom', String(z));
  $('zoom-level').textContent = Math.round(z * 100) + '%';
  $('fit-width').setAttribute('aria-pressed', String(fit));
}

// On opening: fit-width when a sheet at 100% would not fit.
function decideZoom() {
  if (view.fit === null) {
    const f = fitZoom();
    applyZoom(f < 1 ? f : 1, f < 1);
  } else if (view.fit) {
    applyZoom(fitZoom(), true);
  }
}

// A new zoom changes every page's height: the window is built again at the
// page the reader is at.
function rezoom(z, fit) {
  const page = currentPage();
  applyZoom(z, fit);
  if (view.doc && sheets().length) showPage(page, false);
}

function zoomStep(dir) {
  const z = view.zoom;
  const next = dir > 0 ? kZooms.find((v) => v > z + 0.001) : [...kZooms].reverse().find((v) => v < z - 0.001);
  if (next) rezoom(next, false);
}

// --- Wiring ----------------------------------------------------------------

function route() {
  const h = new URLSearchParams(location.hash.slice(1));
  const doc = h.get('doc');
  const hit = h.has('hit') ? { id: h.get('hit'), q: h.get('q') || '' } : null;
  let page = 0;
  if (h.has('page')) {
    const v = h.get('page');
    page = v === 'last' ? 'last' : Math.max(0, (parseInt(v, 10) || 1) - 1);
  }
  if (doc) {
    if (doc === view.doc && !$('document-view').hidden) {
      // A hit already being opened (the same address comes again by
      // popstate and by hashchange) is not opened twice.
      if (hit) { if (view.opening !== hit.id) openHit(hit.id, hit.q); }
      else if (page !== currentPage() || view.excerpt) showPage(page, false);
      return;
    }
    openDocument(doc, page, hit).catch((e) => showError(e.message));
  } else {
    leaveDocument();
    moveOn();
    clearFind();
    view.doc = null;
    const q = h.get('search');
    // The box shows the address's query at once: set only when the library
    // has loaded, it would overwrite what the reader typed meanwhile.
    if (q) $('search-q').value = q;
    // Only the last of the addresses that came in quick succession searches.
    const turn = ++librarySearch.turn;
    showLibrary().then(() => {
      if (turn !== librarySearch.turn) return;
      if (q) runSearch(q);
      else { librarySearch.query = null; $('search-results').hidden = true; }
    }).catch((e) => { $('library-count').textContent = e.message; });
  }
}

let scrollQueued = false;
window.addEventListener('scroll', () => {
  if (!view.doc || scrollQueued) return;
  scrollQueued = true;
  requestAnimationFrame(() => {
    scrollQueued = false;
    updateCounter();
    pump();
  });
}, { passive: true });
let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  syncBar();
  resizeTimer = setTimeout(() => { if (view.fit) rezoom(fitZoom(), true); }, 200);
});
window.addEventListener('pagehide', () => { if (view.doc) tellLeft(view.doc); });
window.addEventListener('popstate', route);
window.addEventListener('hashchange', route);
$('filter').addEventListener('input', renderLibrary);
$('search-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const q = $('search-q').value.trim();
  if (!q) return;
  const hash = '#' + new URLSearchParams({ search: q }).toString();
  if (location.hash === hash) runSearch(q);
  else location.hash = hash;
});
$('sort').addEventListener('change', renderLibrary);
$('jump-go').addEventListener('click', () => jump($('jump').value));
$('jump').addEventListener('keydown', (e) => { if (e.key === 'Enter') jump($('jump').value); });
$('jump').addEventListener('input', () => { $('jump-error').textContent = ''; $('jump').removeAttribute('aria-invalid'); });
$('next-page').addEventListener('click', () => showPage(currentPage() + 1));
$('prev-page').addEventListener('click', () => showPage(Math.max(0, currentPage() - 1)));
$('find-next').addEventListener('click', () => find(true));
$('find-prev').addEventListener('click', () => find(false));
$('find').addEventListener('input', () => { if (fold($('find').value) !== search.needle) { clearFind(); $('find-status').textContent = ''; } });
$('find').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') { e.preventDefault(); find(!e.shiftKey); }
  if (e.key === 'Escape') { clearFind(); $('find-status').textContent = ''; $('find').blur(); }
});
$('zoom-in').addEventListener('click', () => zoomStep(1));
$('zoom-out').addEventListener('click', () => zoomStep(-1));
$('fit-width').addEventListener('click', () => rezoom(view.fit ? 1 : fitZoom(), !view.fit));
function printDocument() {
  if (!view.doc) return;
  window.open('/api/download?' + new URLSearchParams({ doc: view.doc, format: 'pdf', inline: '1' }), '_blank', 'noopener');
}
$('print').addEventListener('click', printDocument);
document.addEventListener('keydown', (e) => {
  if (view.doc && (e.ctrlKey || e.metaKey) && e.key === 'p') { e.preventDefault(); printDocument(); return; }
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
