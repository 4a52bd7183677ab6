// The reader's figures of dxview in headless Chromium, for one document:
// time to the first paragraph, a jump to 50 %, the last page, and the
// renderer's memory and DOM nodes after scrolling through PARAS paragraphs.
//
//   node browser_figures.mjs URL DOC [PARAS]
//
// URL is a running dxview whose root holds DOC.  Uses playwright-core from
// ../tests/browser/node_modules (npm ci there) and the system Chromium.
import { createRequire } from 'node:module';
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const [url, doc, parasArg = '40000'] = process.argv.slice(2);
const paras = Number(parasArg);
const exe = process.env.CHROMIUM || execFileSync('which', ['chromium']).toString().trim();

// The resident memory of every renderer process below the browser, in MB.
function rendererMb(browserPid) {
  let total = 0;
  const children = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const stack = [browserPid];
  while (stack.length) {
    const pid = stack.pop();
    for (const c of children.get(pid) || []) {
      stack.push(c);
      try {
        if (!readFileSync(`/proc/${c}/cmdline`, 'utf8').includes('--type=renderer')) continue;
        const rss = readFileSync(`/proc/${c}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
        if (rss) total += Number(rss[1]) / 1024;
      } catch { /* gone */ }
    }
  }
  return Math.round(total);
}

const server = await chromium.launchServer({
  executablePath: exe, headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const pid = server.process().pid;
const browser = await chromium.connect(server.wsEndpoint());
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
page.setDefaultTimeout(600000);
const cdp = await page.context().newCDPSession(page);
const nodes = async () => (await cdp.send('Memory.getDOMCounters')).nodes;
const counter = async () => (await page.innerText('#page-counter')).replace(/,/g, '');
const figures = {};

let t0 = Date.now();
await page.goto(url + '#doc=' + encodeURIComponent(doc));
await page.waitForSelector('#pages p[data-n="0"]', { state: 'visible' });
figures.firstParagraphMs = Date.now() - t0;
figures.rendererMbOpen = rendererMb(pid);

// Jump to 50 %, then to the last page.
const jumpTo = async (what, done) => {
  const start = Date.now();
  await page.fill('#jump', what);
  await page.press('#jump', 'Enter');
  await page.waitForFunction(done, null, { timeout: 600000, polling: 50 });
  return Date.now() - start;
};
const before = await counter();
figures.jump50Ms = await jumpTo('50%', (b) => document.getElementById('page-counter').textContent.replace(/,/g, '') !== b
  && !/^Page 1 of/.test(document.getElementById('page-counter').textContent.replace(/,/g, '')), before);
figures.at50 = await counter();
figures.lastPageMs = await jumpTo('last', () => {
  const m = document.getElementById('page-counter').textContent.replace(/,/g, '').match(/Page (\d+) of (\d+)$/);
  return m && m[1] === m[2];
});
figures.atLast = await counter();

// Scrolling from the top through `paras` paragraphs.
await page.fill('#jump', '1');
await page.press('#jump', 'Enter');
await page.waitForFunction(() => /^Page 1 of/.test(document.getElementById('page-counter').textContent.replace(/,/g, '')));
t0 = Date.now();
let reached = 0, stalled = 0;
while (reached < paras && stalled < 200) {
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.waitForTimeout(40);
  const now = await page.evaluate(() => {
    let m = -1;
    for (const p of document.querySelectorAll('#pages p[data-n]')) m = Math.max(m, Number(p.dataset.n));
    return m;
  });
  stalled = now > reached ? 0 : stalled + 1;
  reached = Math.max(reached, now);
}
figures.scrolledParagraphs = reached;
figures.scrollSeconds = (Date.now() - t0) / 1000;
figures.scrollStalled = reached < paras;
await cdp.send('HeapProfiler.collectGarbage');
figures.rendererMbScrolled = rendererMb(pid);
figures.domNodesScrolled = await nodes();
figures.sheetsInDom = await page.locator('.sheet').count();
console.log(JSON.stringify(figures, null, 1));
await browser.close();
await server.close();
