// The library's figures in headless Chromium: how soon the rows show, and
// how soon the documents' figures (paragraphs, words, pages) fill in, row
// after row, for a root of many files.
//
//   node library_figures.mjs URL [LIMIT_SECONDS]
//
// URL is a running dxview.  Prints the milliseconds from the page's start
// to: the first row, every row listed, the first row with its figures, and
// 10, 100, 1,000 ... rows with figures, up to all the rows that can have
// them (documents of 16 MB or less) or the limit (default 300 s).  Uses
// playwright-core from ../tests/browser/node_modules and the system Chromium.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const [url, limitArg = '300'] = process.argv.slice(2);
const limitMs = Number(limitArg) * 1000;
const exe = process.env.CHROMIUM || execFileSync('which', ['chromium']).toString().trim();

const browser = await chromium.launch({
  executablePath: exe, headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
const start = Date.now();
await page.goto(url);
await page.waitForSelector('#library tbody tr', { timeout: limitMs });
const firstRow = Date.now() - start;
// The figures column (paragraphs) of each row: filled or not.
const state = () => page.evaluate(() => {
  const rows = [...document.querySelectorAll('#library tbody tr')];
  const dx = rows.filter((r) => /^(DX|damaged)$/.test(r.querySelector('.badge')?.textContent || ''));
  return { rows: rows.length, dx: dx.length, filled: dx.filter((r) => r.children[5].textContent !== '').length };
});
let s = await state();
const listed = Date.now() - start;
const marks = [1, 10, 100, 1000, 2000, 5000, 10000];
const seen = [];
while (Date.now() - start < limitMs) {
  s = await state();
  while (marks.length && s.filled >= marks[0]) seen.push([marks.shift(), Date.now() - start]);
  if (s.filled >= s.dx) break;
  await page.waitForTimeout(100);
}
console.log(`rows ${s.rows}, DX documents ${s.dx}: first row ${firstRow} ms, all rows listed ${listed} ms`);
for (const [n, ms] of seen) console.log(`  ${n} rows with figures after ${ms} ms`);
console.log(`  ${s.filled} of ${s.dx} with figures after ${Date.now() - start} ms`);
await browser.close();
