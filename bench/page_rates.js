// scripts/framerates' page side: each program's page in headless Chromium
// (software WebGL, as in the page tests, with the browser's frame-rate limit
// off so that a page shows what it can draw, not the display's rate),
// measured by the page's own frame count.
//
//   node bench/page_rates.js SITE WARMUP SECONDS NAME...
//
// Serves SITE (build-web/site/) on a free port of 127.0.0.1, opens each
// program's page in turn, waits for its first frames, lets it run WARMUP
// seconds, then counts the frames it shows in the next SECONDS, timed by the
// page's own clock. Prints one line per program, "NAME FRAMES_PER_SECOND",
// and exits 1 with a line on stderr if a page shows no frames or ends.
'use strict';

const path = require('path');
const lib = require(path.join(__dirname, '..', 'tests', 'web', 'lib.js'));

const [site, warmupText, secondsText, ...names] = process.argv.slice(2);
const warmup = Number(warmupText);
const seconds = Number(secondsText);
if (!site || !(warmup >= 0) || !(seconds > 0) || names.length === 0) {
  console.error('usage: node bench/page_rates.js SITE WARMUP SECONDS NAME...');
  process.exit(2);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// The page's frame count and clock, read together.
const sample = (page) => page.evaluate(() => ({
  frames: (window.Module && window.Module.frames) || 0,
  now: performance.now(),
  ended: window.Module !== undefined && window.Module.exitStatus !== undefined,
}));

async function measure(browser, base, name) {
  const page = await lib.open(browser, base, name);
  try {
    // Generous: a loaded machine takes a while to compile the module.
    await lib.until(`${name}'s first frames`, async () => (await lib.frames(page)) >= 10, 180);
    await sleep(warmup * 1000);
    const first = await sample(page);
    await sleep(seconds * 1000);
    const last = await sample(page);
    if (last.ended) throw new Error(`${name}'s page ended while it was measured`);
    if (page.vandrel.errors.length > 0) throw new Error(`${name}'s page: ${page.vandrel.errors[0]}`);
    return ((last.frames - first.frames) * 1000) / (last.now - first.now);
  } finally {
    await page.close();
  }
}

async function main() {
  const flags = process.env.VANDREL_CHROMIUM_FLAGS;
  process.env.VANDREL_CHROMIUM_FLAGS = `${flags ? `${flags} ` : ''}--disable-frame-rate-limit`;
  const server = await lib.serve(path.resolve(site));
  const browser = await lib.launch();
  try {
    for (const name of names) {
      const rate = await measure(browser, server.url, name);
      console.log(`${name} ${rate.toFixed(1)}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(`page_rates: ${error.message}`);
  process.exit(1);
});
