// The pictures of the pages in the README (docs/web-*.png): the index, and
// each program's page after it has run for a while (plumeview with its
// plume on). Run from tests/web after `npm ci` and scripts/web-build:
//   node pictures.js ../../build-web/site ../../docs
'use strict';
const path = require('path');
const lib = require('./lib.js');

const [site, out] = process.argv.slice(2).map((p) => path.resolve(p));

(async () => {
  const server = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const index = await browser.newPage();
    await index.setViewport({width: 1100, height: 900});
    await index.goto(server.url, {waitUntil: 'load'});
    await index.screenshot({path: path.join(out, 'web-index.png')});
    for (const name of ['heatflow', 'dragblock', 'windtunnel', 'plumeview']) {
      const page = await lib.open(browser, server.url, name);
      await lib.until('the first frames', async () => (await lib.frames(page)) > 0, 120);
      if (name === 'plumeview') await page.keyboard.press('t');
      const start = await lib.frames(page);
      await lib.until('300 frames', async () => (await lib.frames(page)) > start + 300, 300);
      await page.screenshot({path: path.join(out, `web-${name}.png`)});
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
