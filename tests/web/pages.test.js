// The programs' web pages in Debian's chromium: each page loads and runs,
// its console lines come, the keys and the mouse act as on the desktop, a
// hidden tab stops cycling, and the console lines and pictures match the
// desktop program's (the reference tool's files, made before these run).
//
// Environment: VANDREL_SITE (build-web/site), VANDREL_REFERENCE (a folder
// with the desktop's NAME.out, NAME.ppm and NAME.cycles) and VANDREL_OUT
// (where the pictures compared are written, to be looked at).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {before, after, describe, test} = require('node:test');
const lib = require('./lib.js');

const SITE = process.env.VANDREL_SITE;
const REFERENCE = process.env.VANDREL_REFERENCE;
const OUT = process.env.VANDREL_OUT || fs.mkdtempSync('/tmp/vandrel-web-');
const WAIT = 90;  // seconds for any one condition

let server;
let browser;

before(async () => {
  assert.ok(SITE && fs.existsSync(path.join(SITE, 'index.html')), 'VANDREL_SITE names the built site');
  server = await lib.serve(path.resolve(SITE));
  browser = await lib.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// ---- Pictures ----

function pixel(image, x, y) {
  const k = (y * image.width + x) * 4;
  return [image.rgba[k], image.rgba[k + 1], image.rgba[k + 2]];
}

// The pixels matching `match`: their count and centroid.
function region(image, match) {
  let count = 0, sx = 0, sy = 0;
  for (let y = 0; y < image.height; y++)
    for (let x = 0; x < image.width; x++)
      if (match(pixel(image, x, y))) {
        count++;
        sx += x;
        sy += y;
      }
  return {count, x: count ? sx / count : NaN, y: count ? sy / count : NaN};
}

const yellow = ([r, g, b]) => r > 50 && g > 50 && b + 30 < Math.min(r, g);
const bright = ([r, g, b]) => r + g + b > 120;
const reddish = ([r, g, b]) => r > 20 && r > g + 15 && r > b + 15;
const greenish = ([r, g, b]) => g > 20 && g > r + 15 && g > b + 15;

// Mean brightness of the square of side 2*half around (x, y).
function brightnessAround(image, x, y, half) {
  let sum = 0, n = 0;
  for (let v = y - half; v <= y + half; v++)
    for (let u = x - half; u <= x + half; u++) {
      const [r, g, b] = pixel(image, u, v);
      sum += r + g + b;
      n++;
    }
  return sum / n / 3;
}

// ---- Driving a page ----

async function openProgram(name, query = '') {
  const page = await lib.open(browser, server.url, name, query);
  await lib.until(`${name}'s first frames`, async () => (await lib.frames(page)) >= 3, WAIT);
  return page;
}

async function waitFrames(page, count) {
  const start = await lib.frames(page);
  await lib.until(`${count} more frames`, async () => (await lib.frames(page)) >= start + count, WAIT);
}

// Waits until a frame's picture satisfies check; returns that picture.
async function untilPicture(page, what, check) {
  let last = null;
  try {
    return await lib.until(what, async () => {
      last = await lib.capture(page);
      return check(last) ? last : null;
    }, WAIT);
  } catch (error) {
    if (last) lib.writePng(path.join(OUT, `failed-${what.replace(/\W+/g, '_')}.png`), last);
    throw error;
  }
}

async function canvasOrigin(page) {
  const box = await (await page.$('#canvas')).boundingBox();
  return [box.x, box.y];
}

async function key(page, name) {
  await page.keyboard.press(name);
}

// Ends a program with its key: status 0, one line saying so, no uncaught
// error on the page, and "Start it again" runs it anew. The reload is waited
// for before the new page is looked at (asking the old one while it goes
// would fail by chance).
async function endAndStartAgain(name, quitKey) {
  const page = await openProgram(name);
  const ended = `${name} ended with status 0`;
  await key(page, quitKey);
  await lib.until('the end', () => page.evaluate(() => window.Module.exitStatus === 0), WAIT);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.match(await page.$eval('#ended', (e) => e.textContent), /ended with status 0/);
  await lib.until('the line of the end', () => page.vandrel.out.includes(ended), WAIT);
  await Promise.all([
    page.waitForNavigation({waitUntil: 'load', timeout: WAIT * 1000}),
    page.click('#again'),
  ]);
  await lib.until(`${name}'s first frames in the new run`, async () => (await lib.frames(page)) >= 3, WAIT);
  assert.equal(await page.evaluate(() => window.Module.exitStatus), undefined);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
  // Whatever the first run sent has come by now, the reload being later.
  assert.equal(page.vandrel.out.filter((l) => l === ended).length, 1, 'the end is said once');
  assert.deepEqual(page.vandrel.errors, []);
  await page.close();
}

// ---- The pages ----

describe('index page', () => {
  test('links the four programs with their pictures', async () => {
    const page = await browser.newPage();
    await page.goto(server.url, {waitUntil: 'load'});
    const links = await page.$$eval('main a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, ['heatflow.html', 'dragblock.html', 'windtunnel.html', 'plumeview.html']);
    const pictures = await page.$$eval('main img', (is) => is.map((i) => i.complete && i.naturalWidth > 0));
    assert.deepEqual(pictures, [true, true, true, true]);
    await page.close();
  });
});

const PROGRAMS = [
  // name, marker of its cycle lines (none: dragblock prints none), where to
  // pour dye (canvas pixels), the solid to drag (none for heatflow)
  {name: 'heatflow', marker: 'sumd1=', pour: [256, 300], solid: false},
  {name: 'dragblock', marker: null, pour: [100, 400], solid: true},
  {name: 'windtunnel', marker: 'sum_dens1=', pour: [100, 400], solid: true},
];

for (const program of PROGRAMS) {
  describe(program.name, () => {
    test('loads, writes its help text and its console lines, and counts frames', async () => {
      const page = await openProgram(program.name);
      const out = page.vandrel.out;
      await lib.until('the help text', () => out.some((l) => l.includes("Quit by pressing the 'q' key")), WAIT);
      const help = await page.$eval('#help', (e) => e.textContent);
      assert.match(help, /Add densities with the right mouse button/);
      if (program.marker)
        await lib.until('cycle lines', () => out.filter((l) => l.startsWith(program.marker)).length >= 20, WAIT);
      await lib.until('the lines in the panel', () =>
        page.$eval('#console', (e) => e.textContent.includes("'q'") || e.textContent.split('\n').length >= 20), WAIT);
      assert.deepEqual(page.vandrel.errors, []);
      await page.close();
    });

    test("'c' clears the dye, a right-button hold pours it where the pointer is", async () => {
      const page = await openProgram(program.name);
      await waitFrames(page, 30);
      await key(page, 'c');
      const [cx, cy] = program.pour;
      // Dye elsewhere is gone (the obstacle's overlay and new streaks are
      // not dye at the pour point).
      await untilPicture(page, 'the dye cleared', (p) => brightnessAround(p, cx, cy, 6) < 4);
      const [ox, oy] = await canvasOrigin(page);
      await page.mouse.move(ox + cx, oy + cy);
      await page.mouse.down({button: 'right'});
      const poured = await untilPicture(page, 'dye at the pointer', (p) => brightnessAround(p, cx, cy, 4) > 60);
      await page.mouse.up({button: 'right'});
      // Poured at the pointer, not everywhere.
      assert.ok(brightnessAround(poured, 480, 40, 6) < 30, 'the far corner stays dark');
      assert.ok(await page.$eval('#canvas', (c) => c.dispatchEvent(new MouseEvent('contextmenu', {cancelable: true})) === false),
                'the context menu is kept from the canvas');
      await page.close();
    });

    test("'v' toggles the velocity lines", async () => {
      const page = await openProgram(program.name);
      // Velocity first: heatflow's builds up from the heat, the others' from the inflow.
      await waitFrames(page, 60);
      await key(page, 'c');
      const lines = program.name === 'heatflow' ? greenish : reddish;
      const shownAtStart = program.name === 'heatflow';
      const count = async () => region(await lib.capture(page), lines).count;
      await lib.until('the velocity lines as at the start', async () =>
        shownAtStart ? (await count()) > 200 : (await count()) < 50, WAIT);
      await key(page, 'v');
      await lib.until('the velocity lines toggled', async () =>
        shownAtStart ? (await count()) < 50 : (await count()) > 200, WAIT);
      await key(page, 'v');
      await lib.until('the velocity lines back', async () =>
        shownAtStart ? (await count()) > 200 : (await count()) < 50, WAIT);
      await page.close();
    });

    test("'q' ends the program with status 0 and the page offers to start it again", async () => {
      await endAndStartAgain(program.name, 'q');
    });

    test('a hidden tab stops cycling and goes on when shown', async () => {
      const page = await openProgram(program.name);
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', {value: h, configurable: true});
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      const stopped = await lib.frames(page);
      const lines = page.vandrel.out.length;
      // Frames that were already under way may still come; then none.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      const settled = await lib.frames(page);
      assert.ok(settled - stopped <= 1);
      await setHidden(false);
      await waitFrames(page, 10);
      assert.ok(page.vandrel.out.length >= lines);
      await page.close();
    });

    if (program.solid) {
      test('a left drag moves the solid', async () => {
        const page = await openProgram(program.name);
        const start = region(await untilPicture(page, 'the solid', (p) => region(p, yellow).count > 30), yellow);
        const [ox, oy] = await canvasOrigin(page);
        await page.mouse.move(ox + start.x, oy + start.y);
        await page.mouse.down({button: 'left'});
        for (let k = 1; k <= 10; k++) {
          await page.mouse.move(ox + start.x + 6 * k, oy + start.y - 6 * k);
          await waitFrames(page, 2);
        }
        const moved = await untilPicture(page, 'the solid moved', (p) => {
          const r = region(p, yellow);
          return r.count > 30 && r.x - start.x > 40 && start.y - r.y > 40;
        });
        await page.mouse.up({button: 'left'});
        assert.ok(region(moved, yellow).count > 30);
        await page.close();
      });
    }
  });
}

describe('the six numbers from the page address', () => {
  const CASES = [
    // query, status (none: runs), a line it writes
    {query: '?N=32&dt=0.1&diff=0&visc=0&force=5&source=100', status: undefined, line: /^sumd1=/},
    {query: '?N=0&dt=0.1&diff=0&visc=0&force=5&source=100', status: 1, line: /^usage : heatflow N dt diff visc force source$/},
    {query: '?N=32&dt=0.1', status: 1, line: /^usage : heatflow N dt diff visc force source$/},
  ];
  for (const c of CASES) {
    test(`heatflow.html${c.query}`, async () => {
      const page = await lib.open(browser, server.url, 'heatflow', c.query);
      const all = () => page.vandrel.out.concat(page.vandrel.err);
      await lib.until(`a line like ${c.line}`, () => all().some((l) => c.line.test(l)), WAIT);
      if (c.status === undefined) {
        await lib.until('frames', async () => (await lib.frames(page)) >= 3, WAIT);
        assert.ok(!all().some((l) => l.startsWith('Using defaults')));
      } else {
        await lib.until(`status ${c.status}`, () => page.evaluate((s) => window.Module.exitStatus === s, c.status), WAIT);
        assert.deepEqual(page.vandrel.errors, []);
      }
      await page.close();
    });
  }
});

describe('plumeview', () => {
  const lit = (p) => region(p, bright).count;

  test("'t' raises the plume, 'v' shows the velocity, 'c' clears, and the help line is drawn", async () => {
    const page = await openProgram('plumeview');
    assert.equal(await page.$eval('#help', (e) => e.textContent.includes('mouse look')), true);
    assert.ok(await lib.until('the help line over the canvas', () =>
      page.evaluate(() => window.Module.textsShown === true), WAIT));
    await key(page, 't');
    await untilPicture(page, 'the plume', (p) => lit(p) > 2000);
    await key(page, 'v');
    await untilPicture(page, 'the velocity in red', (p) => region(p, reddish).count > 500);
    await key(page, 'v');
    await key(page, 't');
    await key(page, 'c');
    await untilPicture(page, 'the fluid cleared', (p) => lit(p) < 50);
    assert.deepEqual(page.vandrel.errors, []);
    await page.close();
  });

  test('mouse look locks the pointer and the movement turns the camera', async () => {
    const page = await openProgram('plumeview');
    await key(page, 't');
    const before = region(await untilPicture(page, 'the plume', (p) => lit(p) > 2000), bright);
    const [ox, oy] = await canvasOrigin(page);
    await page.mouse.move(ox + 400, oy + 300);
    await key(page, ' ');
    await lib.until('the pointer locked', () =>
      page.evaluate(() => document.pointerLockElement === document.getElementById('canvas')), WAIT);
    // Moving right turns the view right: the plume goes left in the picture.
    for (let k = 1; k <= 10; k++) {
      await page.mouse.move(ox + 400 + 8 * k, oy + 300);
      await waitFrames(page, 1);
    }
    await untilPicture(page, 'the view turned', (p) => {
      const r = region(p, bright);
      return r.count > 500 && before.x - r.x > 40;
    });
    await key(page, ' ');
    await lib.until('the pointer given back', () => page.evaluate(() => document.pointerLockElement === null), WAIT);
    await page.close();
  });

  test('g, standing in for F11, enters and leaves game mode as the full screen', async () => {
    const page = await openProgram('plumeview');
    await key(page, 'g');
    await lib.until('the full screen', () =>
      page.evaluate(() => document.fullscreenElement === document.getElementById('screen')), WAIT);
    await waitFrames(page, 5);
    await key(page, 'g');
    await lib.until('the window back', () => page.evaluate(() => document.fullscreenElement === null), WAIT);
    await waitFrames(page, 5);
    await page.close();
  });

  test('Esc ends the viewer with status 0 and the page offers to start it again', async () => {
    await endAndStartAgain('plumeview', 'Escape');
  });
});

// ---- Against the desktop ----

function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, `${file} is a binary PPM`);
  const width = Number(header[1]), height = Number(header[2]);
  const rgb = bytes.subarray(header[0].length);
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba[i * 4] = rgb[i * 3];
    rgba[i * 4 + 1] = rgb[i * 3 + 1];
    rgba[i * 4 + 2] = rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  return {width, height, rgba};
}

// Per-pixel differences: the mean over all channels, and the share of
// pixels where a channel differs by more than `far`.
function difference(a, b, far) {
  assert.equal(a.width, b.width);
  assert.equal(a.height, b.height);
  let sum = 0, farPixels = 0;
  const picture = {width: a.width, height: a.height, rgba: Buffer.alloc(a.rgba.length)};
  for (let i = 0; i < a.width * a.height; i++) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]);
      sum += d;
      worst = Math.max(worst, d);
      picture.rgba[i * 4 + c] = Math.min(255, d * 4);
    }
    picture.rgba[i * 4 + 3] = 255;
    if (worst > far) farPixels++;
  }
  return {mean: sum / (a.width * a.height * 3), far: farPixels / (a.width * a.height), picture};
}

describe('against the desktop program', {skip: !REFERENCE && 'no desktop reference (VANDREL_REFERENCE)'}, () => {
  for (const name of ['heatflow', 'windtunnel']) {
    test(`${name}: the first 300 console lines left alone are the desktop's, byte for byte`, async () => {
      const desktop = fs.readFileSync(path.join(REFERENCE, `${name}.out`), 'latin1').split('\n').slice(0, 300);
      const page = await openProgram(name);
      await lib.until('300 lines', () => page.vandrel.out.length >= 300, WAIT * 2);
      assert.deepEqual(page.vandrel.out.slice(0, 300), desktop);
      await page.close();
    });
  }

  for (const name of ['heatflow', 'dragblock', 'windtunnel']) {
    test(`${name}: the picture is the desktop's, within a tolerance`, async () => {
      const desktop = readPpm(path.join(REFERENCE, `${name}.ppm`));
      const cycle = Number(fs.readFileSync(path.join(REFERENCE, `${name}.cycles`), 'utf8')) || 3;
      const page = await openProgram(name);
      // The frame of the same cycle as the desktop's picture (which may be a
      // cycle or two later: the program ran on while it was taken).
      await lib.until(`cycle ${cycle}`, async () => (await lib.frames(page)) >= cycle - 1, WAIT);
      const web = await lib.capture(page);
      lib.writePng(path.join(OUT, `${name}-web.png`), web);
      lib.writePng(path.join(OUT, `${name}-desktop.png`), desktop);
      const d = difference(web, desktop, 48);
      lib.writePng(path.join(OUT, `${name}-difference.png`), d.picture);
      console.log(`${name}: mean difference ${d.mean.toFixed(2)} levels, ${(100 * d.far).toFixed(2)} % of pixels past 48`);
      assert.ok(d.mean < 3, `mean difference ${d.mean}`);
      assert.ok(d.far < 0.01, `pixels far off: ${d.far}`);
      await page.close();
    });
  }
});
