// The page's side of a program: its command line from the page's address,
// its console lines into the panel (the last KEEP of them) and the browser's
// console, the mouse and the keys handed to the program, the tab's
// visibility, the frame rate, and the program's end.
(function () {
'use strict';

const KEEP = 300;
const SETTINGS = ['N', 'dt', 'diff', 'visc', 'force', 'source'];

const PAGES = {
  heatflow: {
    about: 'convection: the row near the bottom heats the fluid, the row near the top cools it.',
    notes: 'Hold the right button to pour dye; drag with the left to push the fluid.',
  },
  dragblock: {
    about: 'a stream from the left around a block you can drag.',
    notes: 'Hold the right button to pour dye; drag the yellow block with the left button, or push the fluid elsewhere.',
  },
  windtunnel: {
    about: 'the wind carries three streaks of dye onto an obstacle you can drag.',
    notes: 'Hold the right button to pour dye; drag the obstacle with the left button, or push the fluid elsewhere.',
  },
  plumeview: {
    about: 'the fluid on an upright square in a 3D scene you walk around.',
    help: [
      'w / s        move forward / backward',
      'a / d        step left / right',
      'Left / Right turn left / right',
      'Up / Down    pitch up / down',
      'PgUp / PgDn  climb / sink',
      't            toggle the plume rising from the bottom',
      'e, then r    charge a burst, then fire it',
      'v            velocity instead of density',
      'c            clear the fluid',
      'space        (on release) mouse look on / off',
      'F11 or g     full-screen game mode',
      'Esc          quit',
    ].join('\n'),
    quiet: 'plumeview prints nothing while it runs.',
    notes: 'Mouse look locks the pointer to the page (the browser asks first; Esc gives it back). ' +
      'The browser keeps F11 for its own full screen, so g stands in for it.',
  },
};

const body = document.body;
const program = body.dataset.program;
const page = PAGES[program] || {};
const canvas = document.getElementById('canvas');
const textCanvas = document.getElementById('text');
const consoleBox = document.getElementById('console');
const statusLine = document.getElementById('status');
const helpBox = document.getElementById('help');

document.getElementById('about').textContent = page.about || '';
document.getElementById('notes').textContent = page.notes || '';
document.getElementById('keep').textContent = String(KEEP);
if (page.help) helpBox.textContent = page.help;
if (page.quiet) consoleBox.textContent = page.quiet;

// ---- The command line: the six numbers of a 2D program, as given ----

function commandLine() {
  if (body.dataset.settings !== 'true') return [];
  const query = new URLSearchParams(location.search);
  const form = document.getElementById('settings');
  form.hidden = false;
  const given = [];
  for (const name of SETTINGS) {
    const value = query.get(name);
    form.elements[name].value = value === null ? '' : value;
    if (value !== null && value !== '') given.push(value);
  }
  // Empty fields are left out, so the count is what was filled in: six, or
  // none for the defaults; any other count gets the usage text.
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const next = new URLSearchParams();
    for (const name of SETTINGS) {
      const value = form.elements[name].value.trim();
      if (value !== '') next.set(name, value);
    }
    const search = next.toString();
    location.search = search === '' ? '' : '?' + search;
    if (search === '' && location.search === '') location.reload();
  });
  return given;
}

// ---- Console lines ----

const lines = [];
let linesChanged = false;
// The panel is rewritten at most this often: rewriting 300 lines and laying
// them out again at every frame took more of a frame than the cycle and its
// drawing together.
const PANEL_EVERY_MS = 100;
let panelShown = 0;
let helpCaptured = page.help !== undefined;
let helpLines = [];

function showLines() {
  linesChanged = false;
  panelShown = performance.now();
  const atEnd = consoleBox.scrollTop + consoleBox.clientHeight >= consoleBox.scrollHeight - 4;
  consoleBox.textContent = lines.join('\n');
  if (atEnd) consoleBox.scrollTop = consoleBox.scrollHeight;
}

function addLine(line) {
  lines.push(line);
  if (lines.length > KEEP) lines.splice(0, lines.length - KEEP);
  if (!linesChanged) {
    linesChanged = true;
    const wait = panelShown + PANEL_EVERY_MS - performance.now();
    setTimeout(() => requestAnimationFrame(showLines), Math.max(wait, 0));
  }
  // The program's help text, from its heading to its line about 'q'.
  if (!helpCaptured) {
    if (helpLines.length > 0 || line.startsWith('How to use')) helpLines.push(line);
    if (line.includes("'q'")) {
      helpCaptured = true;
      helpBox.textContent = helpLines.join('\n').replace(/\t/g, '  ');
    }
  }
}

// ---- Frames: the rate, the text drawn over the canvas, pixels on request ----

const texts = [];
let framesThisSecond = 0;
let secondStart = performance.now();
let framesTotal = 0;

function paintTexts() {
  const context = textCanvas.getContext('2d');
  context.clearRect(0, 0, textCanvas.width, textCanvas.height);
  context.font = '18px Helvetica, Arial, sans-serif';
  for (const t of texts) {
    context.fillStyle = t.colour;
    context.fillText(t.text, t.x, t.y);
  }
  texts.length = 0;
}

// ---- The program ----

// The runtime's exception for the program's exit(), once it has called it.
let ending = null;

const Module = {
  arguments: commandLine(),
  thisProgram: program,
  canvas: canvas,
  print(line) {
    addLine(line);
    console.log(line);
  },
  printErr(line) {
    addLine(line);
    console.warn(line);
  },
  // A text at window pixels (x, y from the top) in colour r, g, b, a.
  textAt(x, y, text, r, g, b, a) {
    const c = (v) => Math.round(Math.min(Math.max(v, 0), 1) * 255);
    texts.push({x, y, text, colour: `rgba(${c(r)}, ${c(g)}, ${c(b)}, ${a})`});
  },
  // Right after each frame is drawn: counts it, paints its texts, and reads
  // its pixels when a test asks (Module.capture: a function that takes the
  // width, the height and the RGBA rows bottom up).
  frameShown(gl) {
    framesTotal += 1;
    framesThisSecond += 1;
    const now = performance.now();
    if (now - secondStart >= 1000) {
      Module.fps = (framesThisSecond * 1000) / (now - secondStart);
      statusLine.textContent = `running, ${Module.fps.toFixed(1)} frames a second`;
      framesThisSecond = 0;
      secondStart = now;
    }
    Module.frames = framesTotal;
    if (texts.length > 0 || Module.textsShown) {
      Module.textsShown = texts.length > 0;
      paintTexts();
    }
    if (Module.capture) {
      const take = Module.capture;
      Module.capture = null;
      const width = gl.drawingBufferWidth;
      const height = gl.drawingBufferHeight;
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      take(width, height, pixels);
    }
  },
  // The runtime calls this when the program calls exit(), with the exception
  // it then throws to unwind the program's stack. While the main loop runs,
  // the runtime stays (so no onExit yet): the loop is stopped, and at its
  // next turn the runtime ends and calls onExit once. From then on no input
  // reaches the program (call), and the exception is caught where the page
  // called in.
  quit(status, thrown) {
    if (!ending) {
      ending = thrown;
      if (Module.pauseMainLoop) Module.pauseMainLoop();
    }
    throw thrown;
  },
  onExit(status) {
    Module.exitStatus = status;
    statusLine.textContent = 'ended';
    document.getElementById('exit-status').textContent = String(status);
    document.getElementById('ended').hidden = false;
    console.log(`${program} ended with status ${status}`);
  },
  onAbort(what) {
    statusLine.textContent = `stopped: ${what}`;
  },
};

// ---- The viewer's keys, pointer lock and full screen ----

// GLUT's codes of the special keys the viewer binds; g stands in for F11,
// which the browser keeps for its own full screen.
const SPECIAL = {ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103,
                 PageUp: 104, PageDown: 105, F11: 11, g: 11, G: 11};

// A key for a program that takes presses and releases (the viewer): true
// when it was handed on. Repeats are left out, as the viewer asks GLUT to.
Module.onKey = (event, down) => {
  if (typeof Module._web_key_down !== 'function') return false;
  if (event.repeat) return true;
  const special = SPECIAL[event.key];
  if (special !== undefined) {
    call(down ? 'web_special_down' : 'web_special_up', special);
    return true;
  }
  const key = keyCharacter(event);
  if (key === 0) return false;
  call(down ? 'web_key_down' : 'web_key_up', key);
  return true;
};

Module.lockPointer = (on) => {
  if (on) {
    const asked = canvas.requestPointerLock();
    if (asked && asked.catch) asked.catch(() => {});
  } else if (document.pointerLockElement) {
    document.exitPointerLock();
  }
};
document.addEventListener('pointerlockchange', () => {
  call('web_pointer_locked', document.pointerLockElement === canvas ? 1 : 0);
});
Module.onPointerMove = (event) => {
  if (document.pointerLockElement === canvas) call('web_pointer_moved', event.movementX, event.movementY);
};

Module.fullScreen = (on) => {
  const screen = document.getElementById('screen');
  if (on && !document.fullscreenElement) screen.requestFullscreen().catch(() => call('web_full_screen_left'));
  else if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
};
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) call('web_full_screen_left');
});

document.getElementById('again').addEventListener('click', () => location.reload());

// ---- Input ----

// Calls into the program, unless it has ended; its exit() inside the call
// (q, Esc) ends the call here: the end is not an error of the page.
function call(name, ...args) {
  const f = Module['_' + name];
  if (typeof f !== 'function' || ending) return;
  try {
    f(...args);
  } catch (error) {
    if (error !== ending) throw error;
  }
}

function canvasPoint(event) {
  const rect = canvas.getBoundingClientRect();
  return [
    Math.floor(((event.clientX - rect.left) * canvas.width) / rect.width),
    Math.floor(((event.clientY - rect.top) * canvas.height) / rect.height),
  ];
}

// Buttons pressed on the canvas; their motion and release are followed
// anywhere on the page, as X follows a held button outside the window.
const held = new Set();

canvas.addEventListener('contextmenu', (event) => event.preventDefault());
canvas.addEventListener('mousedown', (event) => {
  event.preventDefault();
  canvas.focus();
  if (event.button > 2) return;
  held.add(event.button);
  call('web_mouse_button', event.button, 1, ...canvasPoint(event));
});
window.addEventListener('mouseup', (event) => {
  if (!held.delete(event.button)) return;
  call('web_mouse_button', event.button, 0, ...canvasPoint(event));
});
window.addEventListener('mousemove', (event) => {
  if (held.size > 0) call('web_mouse_motion', ...canvasPoint(event));
  if (Module.onPointerMove) Module.onPointerMove(event);
});

// GLUT's character for a key, or 0 for one it reports as special or not at all.
function keyCharacter(event) {
  if (event.key.length === 1) return event.key.charCodeAt(0);
  return {Escape: 27, Enter: 13, Backspace: 8, Tab: 9, Delete: 127}[event.key] || 0;
}

function typingInForm(event) {
  return event.target instanceof HTMLInputElement || event.target instanceof HTMLButtonElement;
}

document.addEventListener('keydown', (event) => {
  if (typingInForm(event) || event.ctrlKey || event.metaKey || event.altKey) return;
  if (Module.onKey && Module.onKey(event, true)) {
    event.preventDefault();
    return;
  }
  const key = keyCharacter(event);
  if (key === 0) return;
  event.preventDefault();
  call('web_key', key);
});
document.addEventListener('keyup', (event) => {
  if (typingInForm(event) || event.ctrlKey || event.metaKey || event.altKey) return;
  if (Module.onKey && Module.onKey(event, false)) event.preventDefault();
});

document.addEventListener('visibilitychange', () => {
  call('web_visibility', document.hidden ? 0 : 1);
});

window.Module = Module;
canvas.focus();
})();
