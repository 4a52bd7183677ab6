// dxview in a real browser: headless Chromium (the system's) driven by
// playwright-core.  Opens the library, the letter sample, a large generated
// document (scrolling, a jump to its last page, find), checks what the
// page shows and writes screenshots to out/.
//
//   node browser_test.mjs URL OUTDIR
//
// URL is a running dxview whose root holds letter-31.dx, README.md and
// big.dx (run.sh sets that up).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';

const [url, outDir = 'out'] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const T = 20000; // every wait is bounded

const server = await chromium.launchServer({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const browser = await chromium.connect(server.wsEndpoint());
const axeSource = readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

// Damaged documents (run.sh makes them) and what their banner says.
const DAMAGED = [
  ['letters/damaged-30.dx', 'record framing'],
  ['late-broken.dx', 'broken record framing: a record length of 65535 at byte 2\\d{4}'],
  ['cut-short.dx', 'cut short inside a record at byte'],
  ['trailing.dx', '\\d{7} bytes of text after the end marker'],
];

// The page counter: {page, total} (total null while the index is built).
async function counter(page) {
  const text = await page.innerText('#page-counter');
  const m = text.replace(/,/g, '').match(/^Page (\d+) of (\d+)/);
  return { text, page: m ? Number(m[1]) : NaN, total: m && /of [\d,]+$/.test(text) ? Number(m[2]) : null };
}

// axe-core's WCAG 2.1 A and AA rules on the page as it is: no violations.
async function checkA11y(page, label) {
  await page.evaluate(axeSource);
  const r = await page.evaluate(() => window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }));
  const v = r.violations.map((x) => `${x.id}: ${x.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  assert.deepEqual(v, [], `${label}: accessibility violations`);
}

// The resident memory of the renderer processes, in MB.
function rendererMb() {
  const parents = new Map();
  for (const d of readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try {
      const st = readFileSync(`/proc/${d}/stat`, 'utf8');
      parents.set(Number(d), Number(st.slice(st.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const root = server.process().pid;
  const below = (pid) => { for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true; return false; };
  let kb = 0;
  for (const pid of parents.keys()) {
    try {
      if (!below(pid) || !readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      kb += Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
    } catch { /* gone */ }
  }
  return Math.round(kb / 1024);
}

let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 900 }, bypassCSP: true });
  page.on('pageerror', (e) => { console.error('page error:', e.message); failed = true; });
  page.setDefaultTimeout(T);

  // --- The library ----------------------------------------------------------
  await page.goto(url);
  await page.waitForSelector('#library tbody tr[data-name="letter-31.dx"]');
  const kindOf = (name) => page.locator(`#library tr[data-name="${name}"] .badge`).innerText();
  assert.equal(await kindOf('letter-31.dx'), 'DX');
  assert.equal(await kindOf('README.md'), 'not DX', 'a non-DX file is listed and marked');
  assert.equal(await kindOf('letters/damaged-30.dx'), 'damaged', 'a damaged document is listed and marked');
  assert.match(await page.locator('#library tr[data-name="letters/damaged-30.dx"] td').last().innerText(),
    /record framing/);
  assert.equal(await page.locator('#library tr[data-name="letter-31.dx"] td').nth(2).innerText(), '3.1');
  // The figures come in once the small documents are read.
  await page.waitForFunction(() => {
    const row = document.querySelector('#library tr[data-name="letter-31.dx"]');
    return row && row.children[5].textContent === '28';
  });
  // Damage found past the first bytes marks the file too, once the
  // figures of the whole document are in.
  for (const name of ['late-broken.dx', 'cut-short.dx', 'trailing.dx']) {
    await page.waitForFunction((n) => document.querySelector(`#library tr[data-name="${n}"] .badge`).textContent === 'damaged',
      name, { timeout: 60000 });
  }
  await page.screenshot({ path: `${outDir}/library.png`, fullPage: true });
  await checkA11y(page, 'the library');
  await page.fill('#filter', 'letter');
  const shown = await page.locator('#library tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.name));
  assert.ok(shown.length >= 1 && shown.every((n) => n.includes('letter')), 'the filter keeps matching names: ' + shown);
  await page.fill('#filter', '');
  await page.selectOption('#sort', 'size');
  const sizes = await page.locator('#library tbody tr').evaluateAll((rows) =>
    rows.map((r) => r.dataset.name));
  assert.equal(sizes[sizes.length - 1], process.env.DXVIEW_SEARCH ? 'register.dx' : 'big.dx',
    'sorted by size, the biggest document comes last');

  // --- The letter -------------------------------------------------------------
  await page.selectOption('#sort', 'name');
  await page.click('#library a[href="#doc=letter-31.dx"]');
  await page.waitForSelector('#pages p[data-n="0"]');
  const head = await page.evaluate(() => {
    const p = document.querySelector('#pages p[data-n="0"]');
    const b = p.querySelector('b');
    const box = p.getBoundingClientRect();
    const r = document.createRange();
    r.selectNodeContents(b);
    const t = r.getBoundingClientRect();
    const ch = box.width / 74.25;  // the text area: 74 columns and a quarter of slack
    return { text: p.textContent, weight: b ? getComputedStyle(b).fontWeight : '',
             column: (t.left - box.left) / ch };
  });
  assert.equal(head.text, 'HARWICK & PELL STATIONERS');
  assert.ok(Number(head.weight) >= 700, 'the letterhead is bold');
  // Centred by the page's composer: where --layout puts it.
  assert.ok(Math.abs(head.column - 24) < 0.2, `the letterhead is centred at column 24 (${head.column})`);

  // The price table: the texts after the left stop start in one column, the
  // quantities end in one column (right stop), the prices line up on their
  // points (decimal stop).
  const cols = await page.evaluate(() => {
    const rect = (p, s, edge) => {
      const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const at = n.data.indexOf(s);
        if (at < 0) continue;
        const r = document.createRange();
        r.setStart(n, at);
        r.setEnd(n, at + s.length);
        const b = r.getBoundingClientRect();
        return edge === 'left' ? b.left : b.right;
      }
      return NaN;
    };
    const para = (s) => [...document.querySelectorAll('#pages p')].find((p) => p.textContent.includes(s));
    const rows = [['Ledger paper', '40', '12.'], ['Carbon sheets', '6', '3.'], ['Ring binders', '25', '118.']];
    return rows.map(([item, qty, price]) => {
      const p = para(item);
      return { item: rect(p, item, 'left'), qty: rect(p, qty, 'right'), point: rect(p, price, 'right') };
    });
  });
  for (const key of ['item', 'qty', 'point']) {
    const xs = cols.map((c) => c[key]);
    assert.ok(xs.every((x) => Number.isFinite(x) && Math.abs(x - xs[0]) < 1.5), `${key} column aligned: ${xs}`);
  }
  assert.ok(cols[0].item < cols[0].qty && cols[0].qty < cols[0].point, 'the columns in order');
  assert.match(await page.innerText('#page-counter'), /^Page 1 of 1$/);
  assert.match(page.url(), /#doc=letter-31\.dx&page=1$/);
  await page.screenshot({ path: `${outDir}/letter.png`, fullPage: true });

  await checkA11y(page, 'the letter');
  // The figures and the downloads: every format under a name of its own.
  await page.waitForFunction(() => /28 paragraphs/.test(document.getElementById('figures').textContent));
  const downloads = await page.locator('#downloads a').evaluateAll((as) => as.map((a) => a.textContent));
  assert.equal(downloads.length, 11, 'every download format is offered: ' + downloads);
  assert.equal(new Set(downloads).size, 11);
  for (const ending of ['.md)', '.gfm.md)', '.pandoc.json)'])
    assert.ok(downloads.some((d) => d.endsWith(ending)), 'the Markdown and pandoc downloads: ' + downloads);
  const popup = page.waitForEvent('popup');
  await page.click('#print');
  const pdf = await popup;
  assert.match(pdf.url(), /format=pdf&inline=1/, 'Print opens the whole document as its PDF');
  await pdf.close();

  // --- A name that is not UTF-8 ----------------------------------------------
  // Listed as its bytes read (a replacement character), opened by its bytes,
  // its figures filled, downloaded.
  await page.goto(url);
  const odd = page.locator('#library tr[data-name="na\ufffdve.dx"]');
  await odd.waitFor();
  await page.waitForFunction(() =>
    document.querySelector('#library tr[data-name="na\ufffdve.dx"]').children[5].textContent === '28');
  await odd.locator('a').click();
  await page.waitForFunction(() => document.querySelector('#pages p[data-n="0"]') &&
    /^na\ufffdve\.dx — /.test(document.getElementById('doc-title').textContent));
  assert.equal(await page.innerText('#pages p[data-n="0"]'), await page.evaluate(() => 'HARWICK & PELL STATIONERS'));
  assert.match(await page.title(), /^na\ufffdve\.dx – dxview$/);
  const got = await page.locator('#downloads a').first().evaluate(async (a) => {
    const r = await fetch(a.href);
    return { status: r.status, name: r.headers.get('content-disposition'), text: (await r.text()).slice(0, 25) };
  });
  assert.equal(got.status, 200);
  assert.equal(got.text, 'HARWICK & PELL STATIONERS');
  assert.match(got.name, /filename="na.ve\.txt"/);

  // --- Lines as --layout sets them ---------------------------------------------
  // Every line of the viewer's paragraphs holds the characters of the same
  // line of the --layout download at its columns: the same line breaks and
  // tab columns, whatever the browser's width.
  for (const width of [1100, 700]) {
    await page.setViewportSize({ width, height: 900 });
    await page.goto(url + '#doc=tabs.dx');
    await page.reload();  // opened afresh at this width (fit-width below 806 px)
    await page.waitForFunction(() => document.title.startsWith('tabs.dx') &&
      document.querySelector('#pages p[data-n="0"]'));
    const shown = await page.evaluate(() => {
      const lines = [...document.querySelectorAll('#pages .ln')];
      const probe = document.createElement('span');
      probe.textContent = '0'.repeat(50);
      lines[0].append(probe);
      const ch = probe.getBoundingClientRect().width / 50;
      probe.remove();
      return lines.map((ln) => {
        const left = ln.getBoundingClientRect().left;
        const cols = [];
        const walker = document.createTreeWalker(ln, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          for (let i = 0; i < n.data.length; ++i) {
            if (/\s/.test(n.data[i])) continue;
            const r = document.createRange();
            r.setStart(n, i);
            r.setEnd(n, i + 1);
            cols[Math.round((r.getBoundingClientRect().left - left) / ch)] = n.data[i];
          }
        }
        return Array.from(cols, (c) => c || ' ').join('').trimEnd();
      });
    });
    const layout = await page.evaluate(async () =>
      (await fetch('/api/download?doc=tabs.dx&format=layout')).text());
    assert.deepEqual(shown, layout.split('\n').map((l) => l.trimEnd()).filter((l, i, all) => i < all.length - 1),
      `the viewer's lines are --layout's at ${width} px`);
    // The text is the paragraph's own: a tab stays a tab, for find and a
    // screen reader.
    const text = await page.evaluate(() => document.querySelector('#pages p[data-n="0"]').textContent);
    assert.match(text, /tabs:\tfirst stop\tright\t12\.50 and then/);
    if (width === 1100) {
      await page.screenshot({ path: `${outDir}/tabs.png` });
      await checkA11y(page, 'the lines of tabs.dx');
    }
  }
  await page.setViewportSize({ width: 1100, height: 900 });

  // --- A large document -------------------------------------------------------
  await page.goto(url + '#doc=big.dx');
  await page.waitForSelector('#pages p[data-n="0"]');
  assert.equal((await counter(page)).page, 1);
  for (let i = 0; i < 6; ++i) {
    await page.mouse.wheel(0, 3000);
    await page.waitForTimeout(150);
  }
  await page.waitForFunction(() => document.querySelectorAll('.sheet').length >= 3);
  const scrolled = await counter(page);
  assert.ok(scrolled.page > 1, 'scrolling moves the page counter on: ' + scrolled.text);
  // The place is in the URL as one reads.
  await page.waitForFunction((p) => location.hash.endsWith('&page=' + p), scrolled.page);

  // Go to: what is not a page is said so, and nothing moves.
  await page.waitForFunction(() => /^Page [\d,]+ of [\d,]+$/.test(document.getElementById('page-counter').textContent),
    null, { timeout: 180000 });
  const total = (await counter(page)).total;
  assert.ok(total > 10);
  for (const [typed, said] of [['0', /numbered from 1/], ['abc', /not a page/], ['150%', /0% to 100%/],
                               [String(total + 1), new RegExp('has ' + total.toLocaleString('en-US') + ' pages')]]) {
    await page.fill('#jump', typed);
    await page.press('#jump', 'Enter');
    assert.match(await page.innerText('#jump-error'), said, typed);
    assert.equal(await page.getAttribute('#jump', 'aria-invalid'), 'true');
  }
  assert.equal((await counter(page)).page, scrolled.page, 'a refused Go to leaves the view');

  // Jumps are history entries; Back returns, a reload and a shared link restore the place.
  const goTo = async (typed, test) => {
    await page.fill('#jump', typed);
    await page.press('#jump', 'Enter');
    await page.waitForFunction(test, null, { timeout: 60000 });
  };
  await goTo('7', () => /^Page 7 of/.test(document.getElementById('page-counter').textContent));
  assert.match(page.url(), /#doc=big\.dx&page=7$/);
  await goTo('last', () => {
    const m = document.getElementById('page-counter').textContent.replace(/,/g, '').match(/^Page (\d+) of (\d+)$/);
    return m && m[1] === m[2];
  });
  assert.equal((await counter(page)).page, total, 'the counter says the last page at the last page');
  const sheetPages = await page.locator('.sheet').evaluateAll((s) => s.map((e) => Number(e.dataset.page)));
  assert.ok(sheetPages.includes(total - 1), 'the last page is shown');
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.waitForTimeout(300);
  assert.equal((await counter(page)).page, total, 'scrolled to the very end, still the last page');
  await page.screenshot({ path: `${outDir}/last-page.png` });
  await page.goBack();
  await page.waitForFunction(() => /^Page 7 of/.test(document.getElementById('page-counter').textContent));
  await page.reload();
  await page.waitForFunction(() => /^Page 7 of/.test(document.getElementById('page-counter').textContent));
  const shared = await browser.newPage({ viewport: { width: 1100, height: 900 } });
  await shared.goto(url + '#doc=big.dx&page=12');
  await shared.waitForFunction(() => /^Page 12 of/.test(document.getElementById('page-counter').textContent));
  await shared.close();

  // A percentage jump lands near the middle.
  await goTo('50%', () => !/^Page 7 of/.test(document.getElementById('page-counter').textContent));
  const mid = (await counter(page)).page;
  assert.ok(Math.abs(mid - total / 2) <= total / 10 + 1, `50% is page ${mid} of ${total}`);

  // Find: a word from the middle of the document; every hit on the pages
  // shown is marked, the count says which of how many, and it wraps round.
  const word = await page.evaluate(() => {
    for (const p of document.querySelectorAll('#pages p[data-n]')) {
      const words = p.textContent.match(/[A-Za-z]{6,}/g);
      if (words) return words[0];
    }
    return '';
  });
  assert.ok(word, 'a word to find');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('g'); // keyboard navigation: the first page
  await page.waitForFunction(() => /^Page 1 of/.test(document.getElementById('page-counter').textContent));
  await page.fill('#find', word);
  await page.press('#find', 'Enter');
  await page.waitForSelector('mark.hit.current');
  await page.waitForFunction(() => /^1 of [\d,]+$/.test(document.getElementById('find-status').textContent),
    null, { timeout: 60000 });
  const hits = Number((await page.innerText('#find-status')).split(' of ')[1].replace(/,/g, ''));
  const hit1 = await page.evaluate(() => {
    const m = document.querySelector('mark.hit.current');
    return { text: m.textContent, n: Number(m.closest('p').dataset.n), top: m.getBoundingClientRect().top,
             left: m.getBoundingClientRect().left, marks: document.querySelectorAll('mark.hit').length };
  });
  assert.equal(hit1.text.toLowerCase(), word.toLowerCase());
  assert.ok(hit1.top > 0 && hit1.top < 900, 'the hit is scrolled into view');
  assert.ok(hit1.marks > 1, 'every hit shown is marked, not only the current one');
  await page.press('#find', 'Enter');
  await page.waitForFunction(() => /^2 of /.test(document.getElementById('find-status').textContent));
  await page.screenshot({ path: `${outDir}/find.png` });
  await page.press('#find', 'Shift+Enter');
  await page.waitForFunction((n) => {
    const m = document.querySelector('mark.hit.current');
    return m && Number(m.closest('p').dataset.n) === n && /^1 of /.test(document.getElementById('find-status').textContent);
  }, hit1.n);
  // Before the first hit: round to the last one.
  await page.press('#find', 'Shift+Enter');
  await page.waitForFunction((h) => document.getElementById('find-status').textContent.startsWith(
    h.toLocaleString('en-US') + ' of '), hits, { timeout: 60000 });
  // A word that is nowhere: said so, no mark left.
  await page.fill('#find', 'qqzzqqzz');
  await page.press('#find', 'Enter');
  await page.waitForFunction(() => /No hits/.test(document.getElementById('find-status').textContent), null, { timeout: 60000 });
  assert.equal(await page.locator('mark.hit').count(), 0);
  await page.fill('#find', '');

  // The bounded page: scrolling on through many paragraphs keeps at most
  // the window of sheets in the DOM, and the rest as spacer.
  await goTo('1', () => /^Page 1 of/.test(document.getElementById('page-counter').textContent));
  const want = Number(process.env.SCROLL_PARAGRAPHS || 40000);
  let reached = 0, still = 0;
  while (reached < want && still < 300) {
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForTimeout(30);
    const now = await page.evaluate(() => Math.max(-1, ...[...document.querySelectorAll('#pages p[data-n]')].map((p) => Number(p.dataset.n))));
    still = now > reached ? 0 : still + 1;
    reached = Math.max(reached, now);
  }
  assert.ok(reached >= want, `scrolling goes on: ${reached} of ${want} paragraphs`);
  // The nodes the page holds, not those the collector has yet to free.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const dom = await cdp.send('Memory.getDOMCounters');
  const sheetsNow = await page.locator('.sheet').count();
  console.log(`after scrolling ${reached} paragraphs: ${sheetsNow} sheets, ${dom.nodes} DOM nodes, renderer ${rendererMb()} MB`);
  assert.ok(sheetsNow <= 8, 'at most 8 sheets in the DOM: ' + sheetsNow);
  assert.ok(dom.nodes < 20000, 'DOM nodes stay bounded: ' + dom.nodes);
  // Dragged back into the spacer: the page that lies there comes back.
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
  await page.waitForFunction(() => [...document.querySelectorAll('.sheet')].some((s) => {
    const r = s.getBoundingClientRect();
    return r.top < innerHeight && r.bottom > 0;
  }));

  // --- A phone, and a desktop at 200 % ------------------------------------------
  for (const [label, options] of [['phone', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
                                  ['zoom200', { viewport: { width: 640, height: 450 }, deviceScaleFactor: 2 }]]) {
    const ctx = await browser.newContext({ ...options, bypassCSP: true });
    const small = await ctx.newPage();
    small.on('pageerror', (e) => { console.error(label, 'page error:', e.message); failed = true; });
    small.setDefaultTimeout(T);
    for (const doc of ['letter-31.dx', 'big.dx']) {
      await small.goto(url + '#doc=' + doc);
      await small.waitForSelector('#pages p[data-n="0"]');
      await small.mouse.wheel(0, 2500);
      await small.waitForTimeout(400);
      const fit = await small.evaluate(() => ({
        scroll: document.documentElement.scrollWidth, width: innerWidth,
        sheet: document.querySelector('.sheet').getBoundingClientRect().right,
        tools: document.getElementById('doc-tools').getBoundingClientRect(),
      }));
      assert.ok(fit.scroll <= fit.width, `${label} ${doc}: no sideways scrolling (${fit.scroll} > ${fit.width})`);
      assert.ok(fit.sheet <= fit.width, `${label} ${doc}: the sheet fits the width`);
      assert.ok(fit.tools.top >= 0 && fit.tools.bottom <= fit.width * 2 && fit.tools.right <= fit.width,
        `${label} ${doc}: the toolbar stays on screen`);
      await small.screenshot({ path: `${outDir}/${label}-${doc.replace('.dx', '')}.png` });
    }
    await checkA11y(small, label);
    await ctx.close();
  }

  // --- The library's search ---------------------------------------------------------
  if (process.env.DXVIEW_SEARCH) {
    await page.goto(url);
    await page.waitForSelector('#search-form:not([hidden])');
    await page.fill('#search-q', 'Zanzibar OR Director');
    await page.press('#search-q', 'Enter');
    await page.waitForSelector('#hits li');
    assert.match(page.url(), /#search=Zanzibar\+OR\+Director$/, 'the search is in the address');
    const hits = await page.locator('#hits li').evaluateAll((items) => items.map((li) => ({
      name: li.querySelector('a').textContent, marks: [...li.querySelectorAll('mark')].map((m) => m.textContent),
      snippet: li.querySelector('.snippet').textContent })));
    assert.deepEqual(hits.map((h) => h.name).sort(),
      ['letter-30.dx', 'letter-31.dx', 'letters/damaged-30.dx', 'na\ufffdve.dx', 'register.dx', 'trailing.dx'],
      'a hit in each document that holds a word, damaged copies too');
    const reg = hits.find((h) => h.name === 'register.dx');
    assert.deepEqual(reg.marks, ['Zanzibar']);
    assert.equal(reg.snippet, 'The parcel for Zanzibar went by the last boat of the year.');
    await page.screenshot({ path: `${outDir}/search.png` });
    await checkA11y(page, 'the search');

    // Opened before the document's own pages are counted (the answers that
    // would tell are held back): the paragraph at once, from the index.
    let hold = true, release;
    const held = new Promise((r) => { release = r; });
    let docs = 0;
    // (Left in place after: it passes every answer on once released.)
    await page.route('**/api/doc?*', async (route) => {
      if (hold && docs++ > 0) await held;
      await route.continue().catch(() => {});
    });
    await page.click('#hits a[href*="register.dx"]');
    const hitP = await page.waitForSelector('.excerpt p.search-hit');
    assert.equal(await hitP.innerText(), 'The parcel for Zanzibar went by the last boat of the year.');
    assert.deepEqual(await page.locator('.excerpt p.search-hit mark.query').allInnerTexts(), ['Zanzibar']);
    assert.match((await counter(page)).text, /^Paragraph 399,981$/, 'the counter gives the paragraph');
    const box = await hitP.boundingBox();
    assert.ok(box.y > 0 && box.y + box.height < 900, 'the hit is on screen');
    await page.screenshot({ path: `${outDir}/hit-excerpt.png` });
    await checkA11y(page, 'a hit opened at once');
    hold = false;
    release();
    // Then on its page, still marked and on screen.
    const onPage = await page.waitForSelector('.sheet p.search-hit', { timeout: 60000 });
    assert.equal(await onPage.innerText(), 'The parcel for Zanzibar went by the last boat of the year.');
    const c = await counter(page);
    assert.ok(c.page > 1 && !(await page.$('.excerpt')), 'the excerpt gave way to the page: ' + c.text);
    assert.match(page.url(), new RegExp('#doc=register.dx&page=' + c.page + '$'));
    const box2 = await onPage.boundingBox();
    assert.ok(box2.y > 0 && box2.y + box2.height < 900, 'the hit stays on screen');
    await page.screenshot({ path: `${outDir}/hit-page.png` });
    await page.goBack();
    await page.waitForSelector('#hits li');
    assert.match(page.url(), /#search=/, 'Back returns to the hits');
    // A document whose own index is complete (the library read its
    // figures) opens on the hit's page straight away.
    await page.click('#hits a[href*="#doc=letter-31.dx&hit="]');
    const letterHit = await page.waitForSelector('.sheet p.search-hit');
    assert.equal(await letterHit.innerText(), 'Director');
    assert.deepEqual(await page.locator('.sheet p.search-hit mark.query').allInnerTexts(), ['Director']);
    assert.equal(await page.$('.excerpt'), null);

    // Back to the hits while the library is still loading (its answer held),
    // the reader types a new query: the address's query, searched once the
    // library is there, does not overwrite it.
    let releaseLibrary;
    const libraryHeld = new Promise((r) => { releaseLibrary = r; });
    await page.route('**/api/library*', async (route) => {
      await libraryHeld;
      await route.continue().catch(() => {});
    });
    await page.goBack();
    await page.fill('#search-q', 'NEAR(parcel');
    const searched = page.waitForResponse((r) => r.url().includes('/api/search?') && r.url().includes('Zanzibar'));
    releaseLibrary();
    await searched;
    await page.waitForSelector('#hits li');
    assert.equal(await page.inputValue('#search-q'), 'NEAR(parcel', 'what the reader typed stays');
    await page.unroute('**/api/library*');

    // A query FTS5 cannot read says where.
    await page.press('#search-q', 'Enter');
    await page.waitForSelector('#search-status.error');
    assert.match(await page.innerText('#search-status'), /is invalid: fts5: syntax error/);
    await page.screenshot({ path: `${outDir}/search-error.png` });
  }

  // --- Dark mode ----------------------------------------------------------------
  {
    const ctx = await browser.newContext({ viewport: { width: 1100, height: 700 }, colorScheme: 'dark', bypassCSP: true });
    const dark = await ctx.newPage();
    await dark.goto(url + '#doc=letters/damaged-30.dx');
    await dark.waitForSelector('#pages p[data-n="0"]');
    await dark.waitForSelector('#warning:not([hidden])');
    const bg = await dark.evaluate(() => getComputedStyle(document.querySelector('.sheet')).backgroundColor);
    assert.notEqual(bg, 'rgb(255, 255, 255)', 'dark mode darkens the sheet');
    await checkA11y(dark, 'dark');
    await dark.screenshot({ path: `${outDir}/dark-damaged.png` });
    if (process.env.DXVIEW_SEARCH) {
      await dark.goto(url + '#search=Zanzibar');
      await dark.waitForSelector('#hits li mark');
      await checkA11y(dark, 'dark search');
      await dark.screenshot({ path: `${outDir}/dark-search.png` });
    }
    await ctx.close();
  }

  // --- Damaged documents ------------------------------------------------------------
  for (const [doc, said] of DAMAGED) {
    await page.goto(url + '#doc=' + doc);
    await page.waitForSelector('#warning:not([hidden])', { timeout: 60000 });
    await page.waitForFunction((s) => new RegExp(s).test(document.getElementById('warning').textContent), said,
      { timeout: 60000 });
    await page.waitForSelector('#pages p[data-n="0"]');
    await page.screenshot({ path: `${outDir}/damaged-${doc.replace(/\W/g, '_')}.png` });
  }
  console.log('browser test: library, letter, scrolling, Go to, history, last page (' + total + '), 50%, find "'
    + word + '" (' + hits + ' hits), the bounded page, phone, 200 %, dark, damaged documents'
    + (process.env.DXVIEW_SEARCH ? ', the library search and a hit opened at its paragraph' : '') + ': ok');
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
