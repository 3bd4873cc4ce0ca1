// What the browser tests share: a static server for the built site on a free
// port of 127.0.0.1, Debian's chromium under puppeteer-core, a page of one
// program with its console lines collected, waits on conditions, reading a
// frame's pixels from inside the page, and PNG files of them.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const os = require('os');
const puppeteer = require('puppeteer-core');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

// Serves `root` on 127.0.0.1 at a port the system picks; resolves to
// {url, close}.
function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

function chromiumPath() {
  return process.env.CHROMIUM || '/usr/bin/chromium';
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vandrel-chromium-'));
  const args = [
    '--headless', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-gpu-vsync',
    '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
    `--user-data-dir=${profile}`, '--window-size=1200,1400',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // More flags for a look at the pages outside the tests (such as
  // --disable-frame-rate-limit, to see a page's rate past the display's).
  if (process.env.VANDREL_CHROMIUM_FLAGS) args.push(...process.env.VANDREL_CHROMIUM_FLAGS.split(' '));
  const browser = await puppeteer.launch({executablePath: chromiumPath(), args,
                                          headless: true, protocolTimeout: 180000});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// Waits until check() (in node) returns a truthy value; polls; throws after
// `seconds` with `what`.
async function until(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Opens a program's page; the console lines (stdout: 'log', stderr:
// 'warning') are collected in page.vandrel.out / .err.
async function open(browser, base, name, query = '') {
  const page = await browser.newPage();
  await page.setViewport({width: 1200, height: 1400});
  const record = {out: [], err: [], errors: []};
  page.vandrel = record;
  page.on('console', (message) => {
    const type = message.type();
    if (type === 'log') record.out.push(message.text());
    else if (type === 'warn' || type === 'warning') record.err.push(message.text());
  });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  await page.goto(`${base}${name}.html${query}`, {waitUntil: 'load'});
  return page;
}

// The frames shown so far (0 before the first).
function frames(page) {
  return page.evaluate(() => (window.Module && window.Module.frames) || 0);
}

// The pixels of the next frame drawn, read inside the frame:
// {width, height, rgba} with rows top down.
async function capture(page) {
  const data = await page.evaluate(() => new Promise((resolve) => {
    window.Module.capture = (width, height, pixels) => {
      let binary = '';
      for (let i = 0; i < pixels.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      resolve({width, height, data: btoa(binary)});
    };
  }));
  const bottomUp = Buffer.from(data.data, 'base64');
  const rgba = Buffer.alloc(bottomUp.length);
  const row = data.width * 4;
  for (let y = 0; y < data.height; y++)
    bottomUp.copy(rgba, y * row, (data.height - 1 - y) * row, (data.height - y) * row);
  return {width: data.width, height: data.height, rgba};
}

// ---- PNG files (RGBA, 8 bits) ----

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

function crc32(buffer) {
  let c = -1;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function writePng(file, image) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(image.width, 0);
  header.writeUInt32BE(image.height, 4);
  header[8] = 8;
  header[9] = 6;
  const row = image.width * 4;
  const raw = Buffer.alloc((row + 1) * image.height);
  for (let y = 0; y < image.height; y++) image.rgba.copy(raw, y * (row + 1) + 1, y * row, (y + 1) * row);
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]));
}

// Reads an 8-bit RGB or RGBA PNG without interlacing (what the desktop
// tests write): {width, height, rgba}.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8;
  let width = 0, height = 0, colourType = 0;
  const parts = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('ascii', offset + 4, offset + 8);
    const data = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      colourType = data[9];
      if (data[8] !== 8 || (colourType !== 2 && colourType !== 6) || data[12] !== 0)
        throw new Error(`${file}: only 8-bit RGB or RGBA PNGs without interlacing`);
    } else if (type === 'IDAT') {
      parts.push(data);
    }
    offset += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? out[y * stride + x - channels] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? out[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      out[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    for (let c = 0; c < 3; c++) rgba[i * 4 + c] = out[i * channels + c];
    rgba[i * 4 + 3] = channels === 4 ? out[i * channels + 3] : 255;
  }
  return {width, height, rgba};
}

module.exports = {serve, launch, until, open, frames, capture, writePng, readPng};
