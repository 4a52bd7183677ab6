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
import { mkdirSync } from 'node:fs';

const [url, outDir = 'out'] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const T = 20000; // every wait is bounded

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
});
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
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
    /broken record framing/);
  assert.equal(await page.locator('#library tr[data-name="letter-31.dx"] td').nth(2).innerText(), '3.1');
  // The figures come in once the small documents are read.
  await page.waitForFunction(() => {
    const row = document.querySelector('#library tr[data-name="letter-31.dx"]');
    return row && row.children[5].textContent === '28';
  });
  await page.screenshot({ path: `${outDir}/library.png`, fullPage: true });
  await page.fill('#filter', 'letter');
  const shown = await page.locator('#library tbody tr').evaluateAll((rows) => rows.map((r) => r.dataset.name));
  assert.ok(shown.length >= 1 && shown.every((n) => n.includes('letter')), 'the filter keeps matching names: ' + shown);
  await page.fill('#filter', '');
  await page.selectOption('#sort', 'size');
  const sizes = await page.locator('#library tbody tr').evaluateAll((rows) =>
    rows.map((r) => r.dataset.name));
  assert.equal(sizes[sizes.length - 1], 'big.dx', 'sorted by size, the big document comes last');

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
    return { text: p.textContent, align: getComputedStyle(p).textAlign,
             weight: b ? getComputedStyle(b).fontWeight : '', left: t.left - box.left, right: box.right - t.right };
  });
  assert.equal(head.text, 'HARWICK & PELL STATIONERS');
  assert.equal(head.align, 'center');
  assert.ok(Number(head.weight) >= 700, 'the letterhead is bold');
  assert.ok(Math.abs(head.left - head.right) < 4, `the letterhead is centred (${head.left} / ${head.right})`);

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
  await page.screenshot({ path: `${outDir}/letter.png`, fullPage: true });

  // --- A large document -------------------------------------------------------
  await page.goto(url + '#doc=big.dx');
  await page.waitForSelector('#pages p[data-n="0"]');
  assert.match(await page.innerText('#page-counter'), /^Page 1 of /);
  for (let i = 0; i < 6; ++i) {
    await page.mouse.wheel(0, 3000);
    await page.waitForTimeout(150);
  }
  await page.waitForFunction(() => document.querySelectorAll('.sheet').length >= 3);
  const scrolled = await page.innerText('#page-counter');
  assert.ok(!/^Page 1 of/.test(scrolled), 'scrolling moves the page counter on: ' + scrolled);

  // The last page, once the index is complete.
  await page.waitForFunction(() => /^Page \d+ of \d+$/.test(document.getElementById('page-counter').textContent),
    null, { timeout: 60000 });
  await page.fill('#jump', 'last');
  await page.press('#jump', 'Enter');
  await page.waitForFunction(() => {
    const m = document.getElementById('page-counter').textContent.match(/^Page (\d+) of (\d+)$/);
    return m && m[1] === m[2] && Number(m[1]) > 10;
  });
  const [, lastShown, total] = (await page.innerText('#page-counter')).match(/^Page (\d+) of (\d+)$/);
  const sheetPages = await page.locator('.sheet').evaluateAll((s) => s.map((e) => Number(e.dataset.page)));
  assert.ok(sheetPages.includes(Number(total) - 1), 'the last page is shown');
  assert.equal(lastShown, total);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('End of the document')
    || document.querySelectorAll('.sheet').length >= 1);
  await page.screenshot({ path: `${outDir}/last-page.png` });

  // A percentage jump lands near the middle.
  await page.fill('#jump', '50%');
  await page.press('#jump', 'Enter');
  await page.waitForFunction((t) => {
    const m = document.getElementById('page-counter').textContent.match(/^Page (\d+) of/);
    return m && Math.abs(Number(m[1]) - t / 2) <= t / 10 + 1;
  }, Number(total));

  // Find: a word from the middle of the document, from the top.
  const word = await page.evaluate(() => {
    const words = document.querySelector('#pages p[data-n]').closest('.sheet').textContent.match(/[A-Za-z]{6,}/g);
    return words[0];
  });
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('g'); // keyboard navigation: the first page
  await page.waitForFunction(() => /^Page 1 of/.test(document.getElementById('page-counter').textContent));
  await page.fill('#find', word);
  await page.press('#find', 'Enter');
  await page.waitForSelector('mark.hit');
  const hit1 = await page.evaluate(() => {
    const m = document.querySelector('mark.hit');
    return { text: [...document.querySelectorAll('mark.hit')].map((x) => x.textContent).join(''),
             n: Number(m.closest('p').dataset.n), top: m.getBoundingClientRect().top };
  });
  assert.equal(hit1.text.toLowerCase(), word.toLowerCase());
  assert.ok(hit1.top > 0 && hit1.top < 900, 'the hit is scrolled into view');
  await page.press('#find', 'Enter');
  await page.waitForFunction((prev) => {
    const m = document.querySelector('mark.hit');
    if (!m) return false;
    const n = Number(m.closest('p').dataset.n);
    return n > prev.n || (n === prev.n && m.getBoundingClientRect().left !== prev.left);
  }, { n: hit1.n, left: await page.evaluate(() => document.querySelector('mark.hit').getBoundingClientRect().left) });
  await page.screenshot({ path: `${outDir}/find.png` });
  await page.press('#find', 'Shift+Enter');
  await page.waitForFunction((n) => {
    const m = document.querySelector('mark.hit');
    return m && Number(m.closest('p').dataset.n) === n;
  }, hit1.n);
  console.log('browser test: library, letter, scrolling, last page (' + total + '), 50%, find "' + word + '": ok');
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
