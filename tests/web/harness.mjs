// What the web cases share: the fixture's server and browsers, a page opened the way the cases
// watch it, its frame read back and checked pixel by pixel, and time bounds that only catch a
// hang. Every wait on the page is bounded, so a page that stops answering is reported as hung
// rather than waited on for ever.
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { browserAddress, endGroups, startBrowser, startDetached } from "./browsers.mjs";
import { readCaseData } from "./case_data.mjs";

// puppeteer-core is installed by `npm ci` into the build tree (WEB_TOOLS_DIR), not beside this file.
const require = createRequire(path.join(process.env.WEB_TOOLS_DIR ?? ".", "package.json"));
const puppeteer = require("puppeteer-core");

// How long the page may take to answer, or to do what a case waits for, before it is taken to
// hang: far above what it needs (milliseconds), so that only a hang trips it. Like every other
// suite's bounds (tests/support/bounds.h) it is multiplied by E2E_TIMEOUT_SCALE, for a machine
// busy with the cases beside it.
const timeoutScale = Math.max(1, Number.parseInt(process.env.E2E_TIMEOUT_SCALE ?? "1", 10) || 1);
export const hangMs = 10_000 * timeoutScale;

// The frame, as the cases' data file (tests/cases.json) gives it: the rectangle's colour from its
// left (inclusive) to its right (exclusive), its top to its bottom, the background's elsewhere.
const { frame } = readCaseData();
export const { width, height, title } = frame;
const rect = {
  left: frame.rectangle.x,
  top: frame.rectangle.y,
  right: frame.rectangle.x + frame.rectangle.width,
  bottom: frame.rectangle.y + frame.rectangle.height,
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Logs a step of a case with the time since the case started, so that a failure or a timeout
// shows how far the case got.
const started = Date.now();
export function step(what) {
  console.error(`[${String(Date.now() - started).padStart(5)} ms] ${what}`);
}

// PROMISE, or an error saying that the page hangs when WHAT takes longer than MS.
export function bounded(promise, what, ms = hangMs) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`the page hangs: ${what} got no answer in ${ms} ms`)),
      ms,
    );
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Calls CHECK until it returns something other than undefined; gives up, saying the page does
// not do WHAT, after MS.
export async function waitFor(check, what, ms = hangMs) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`${what} did not happen in ${ms} ms`);
    await sleep(20);
  }
}

// Installed in every page before its own scripts: counts what is drawn on canvases (WebGL clears
// and draws, 2D image puts and copies), notes which drawing contexts the page asked for and got,
// counts the browser's animation frames, notes the draw count when Escape's first key-down reached
// the page (before the program's own handlers see it), and keeps the console's lines.
function instrument() {
  const seen = { draws: 0, contexts: [], animationFrames: 0, escapeDownAt: null };
  window.__seen = seen;
  window.addEventListener(
    "keydown",
    (event) => {
      if (event.key === "Escape" && seen.escapeDownAt === null) seen.escapeDownAt = seen.draws;
    },
    true,
  );
  const count = (proto, names) => {
    if (!proto) return;
    for (const name of names) {
      const original = proto[name];
      proto[name] = function (...args) {
        seen.draws++;
        return original.apply(this, args);
      };
    }
  };
  const gl = ["clear", "drawArrays", "drawElements"];
  count(window.WebGLRenderingContext?.prototype, gl);
  count(window.WebGL2RenderingContext?.prototype, gl);
  count(window.CanvasRenderingContext2D?.prototype, ["putImageData", "drawImage"]);
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const context = getContext.call(this, type, ...rest);
    seen.contexts.push({ type, granted: context !== null });
    return context;
  };
  const tick = () => {
    seen.animationFrames++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

const watchOwner = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "..",
  "support",
  "watch-owner.sh",
);

function fixtureDir() {
  const dir = process.env.WEB_FIXTURE_DIR;
  if (!dir) throw new Error("WEB_FIXTURE_DIR is not set: run the web cases through CTest");
  return dir;
}

const readState = () => JSON.parse(readFileSync(path.join(fixtureDir(), "state.json"), "utf8"));

// A browser of its own for a page that is meant to hang (browsers.mjs says why), in a folder of
// its own in the fixture's, where the fixture's stop finds it if it is left, and tied to this
// case's process (tests/support/watch-owner.sh), so that it ends when the case does, however
// the case ends. Returns its DevTools address, and end(), which kills it with its helpers (the
// GPU process that works on the hung page's backlog among them) and removes its folder.
async function startHangBrowser() {
  const dir = mkdtempSync(path.join(fixtureDir(), "hang-"));
  const pid = startBrowser("hang", dir);
  const kill = ["kill", "-KILL", "--", `-${pid}`];
  const watcher = startDetached(
    watchOwner,
    [String(process.pid), String(pid), "-", ...kill],
    "/dev/null",
  );
  const end = async ({ keepLog = false } = {}) => {
    await endGroups([pid, watcher], ["SIGKILL"]);
    if (!keepLog) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    return { endpoint: await browserAddress("hang", dir, pid), end };
  } catch (error) {
    await end({ keepLog: true });
    throw error;
  }
}

// A page of its own, in a browser context of its own (so in a renderer process of its own), in
// the browser at ENDPOINT, which the harness calls MODE.
async function newPage(endpoint, mode) {
  const browser = await bounded(
    puppeteer.connect({ browserWSEndpoint: endpoint, defaultViewport: null }),
    `connecting to the ${mode} browser`,
  );
  const context = await bounded(browser.createBrowserContext(), "making a browser context");
  const page = await bounded(context.newPage(), "opening a page");
  page.consoleLines = [];
  page.errors = [];
  page.on("console", (message) => page.consoleLines.push(message.text()));
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await bounded(
    page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 }),
    "setting the viewport",
  );
  await bounded(page.evaluateOnNewDocument(instrument), "installing the page's counters");
  return { browser, context, page };
}

// A page of its own in the fixture's browser MODE, "webgl" or "software", or, for a page that is
// meant to hang ("hang"), in a browser of its own with WebGL, which close() ends. Its console
// lines are kept in page.consoleLines and its uncaught errors in page.errors.
export async function openPage(mode = "webgl") {
  const state = readState();
  step(`opening a page in the ${mode} browser`);
  if (mode === "hang") {
    const own = await startHangBrowser();
    // Closing the hung page is what would stop its browser answering: it is ended instead.
    return newPage(own.endpoint, mode).then(
      ({ browser, page }) => {
        const close = async () => {
          await browser.disconnect();
          await own.end();
        };
        return { page, close, address: state.address };
      },
      async (error) => {
        await own.end();
        throw error;
      },
    );
  }
  const { browser, context, page } = await newPage(state.browsers[mode], mode);
  const close = async () => {
    // A page that hangs by a fault may not answer even this: the fixture's stop ends its browser.
    await bounded(context.close(), "closing the page").catch(() => {});
    await browser.disconnect();
  };
  return { page, close, address: state.address };
}

// Opens the test build of the program (tests/web/pages) in PAGE; SETTINGS are environment
// variables that probe.js sets before main runs.
export async function openProgram(page, address, { build = "probe", settings = {} } = {}) {
  const url = new URL(`tests/web/pages/sdl3-window-${build}.html`, address);
  for (const [name, value] of Object.entries(settings))
    url.searchParams.append("env", `${name}=${value}`);
  step(`loading ${url.pathname}${url.search}`);
  await bounded(page.goto(url.href, { waitUntil: "load" }), `loading ${url.pathname}`);
}

// Runs ACTION, input through the browser described by WHAT, bounded like every other wait on
// the page.
export function input(what, action) {
  step(what);
  return bounded(action(), what);
}

export function evaluate(page, fn, ...args) {
  return bounded(page.evaluate(fn, ...args), "a script evaluation");
}

export const seen = (page) => evaluate(page, () => ({ ...window.__seen }));
export const mainReturned = (page) => evaluate(page, () => window.mainReturned);

// Waits until the program has drawn at least once more than it had when called.
export async function waitForDraws(page, what = "drawing") {
  const before = (await seen(page)).draws;
  await waitFor(async () => ((await seen(page)).draws > before ? true : undefined), what);
}

// Waits for main to return; its status.
export async function waitForReturn(page) {
  step("waiting for main to return");
  return (await waitFor(() => mainReturned(page), "main's return")).status;
}

// How many times a page may draw after Escape's key-down reached it with main still running. The
// program ends in the pass after the key-down, a pass being two or three draws; a program that
// does not end on the key-down (it ends on the release, or takes one queued event a pass) goes on
// drawing. A count, not a time, so that a busy machine cannot make a program that ends on time
// fail, nor a fast one hide the fault.
export const mostDrawsAfterEscape = 40;

// Waits for main to return after Escape's key-down has reached the page; its status. Fails as soon
// as the page has drawn more than mostDrawsAfterEscape times since the key-down with main still
// running, and after the hang bound when the key-down never reaches the page.
export async function waitForReturnOnEscape(page) {
  step("waiting for Escape's key-down to reach the page, then for main to return");
  const since = await waitFor(
    async () => (await seen(page)).escapeDownAt ?? undefined,
    "Escape's key-down",
  );
  const returned = await waitFor(async () => {
    const now = await evaluate(page, () => ({
      returned: window.mainReturned,
      draws: window.__seen.draws,
    }));
    if (now.returned) {
      step(`main returned ${now.draws - since} draws after Escape's key-down reached the page`);
      return now.returned;
    }
    if (now.draws - since > mostDrawsAfterEscape) {
      throw new Error(
        `main is still running ${now.draws - since} draws after Escape's key-down reached the page`,
      );
    }
    return undefined;
  }, "main's return");
  return returned.status;
}

// Keeps the page's main thread busy for MS in one script evaluation, sending it INPUT (which
// returns the promises of the input it sends, in order) once the evaluation has begun, so that
// the input queues in the browser until the page is free again.
export async function inputWhileBusy(page, what, ms, input) {
  const marker = "busy: input queues now";
  const begun = new Promise((resolve) => {
    const listener = (message) => {
      if (message.text() !== marker) return;
      page.off("console", listener);
      resolve();
    };
    page.on("console", listener);
  });
  step(`keeping the page busy for ${ms} ms, ${what} meanwhile`);
  const busy = page.evaluate(
    (text, length) => {
      console.log(text);
      const end = performance.now() + length;
      while (performance.now() < end);
    },
    marker,
    ms,
  );
  await bounded(begun, "the busy evaluation's start");
  const sent = input();
  await bounded(Promise.all([busy, ...sent]), what, hangMs + ms);
  page.consoleLines = page.consoleLines.filter((line) => line !== marker);
}

// The canvas as the browser shows it: its size and its pixels, 0xRRGGBB each, read from a
// screenshot of the page.
export async function capture(page) {
  const box = await evaluate(page, () => {
    const canvas = document.querySelector("canvas");
    const r = canvas.getBoundingClientRect();
    return {
      x: r.x,
      y: r.y,
      width: r.width,
      height: r.height,
      pixelWidth: canvas.width,
      pixelHeight: canvas.height,
    };
  });
  const png = await bounded(
    page.screenshot({
      type: "png",
      clip: { x: box.x, y: box.y, width: box.width, height: box.height },
    }),
    "a screenshot",
  );
  return { box, image: decodePng(Buffer.from(png)) };
}

// Fails with the first wrong pixel unless IMAGE is the program's frame, exactly.
export function checkFrame(image) {
  if (image.width !== width || image.height !== height) {
    throw new Error(
      `the canvas shows ${image.width}x${image.height} pixels, not ${width}x${height}`,
    );
  }
  let wrong = 0;
  let first;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      const expected = inside ? frame.rectangle.colour : frame.background;
      const got = image.pixels[y * width + x];
      if (got !== expected) {
        wrong++;
        first ??= `(${x}, ${y}) is #${hex(got)}, not #${hex(expected)}`;
      }
    }
  }
  if (wrong) throw new Error(`${wrong} pixels of the canvas are wrong; the first: ${first}`);
}

// Checks the whole shown page once the program has drawn: title, canvas size (its pixels and its
// size on the page), and the exact frame in COUNT screenshots, with the program drawing between
// each and the next.
export async function checkPage(page, count = 3) {
  step(`checking the page in ${count} screenshots`);
  await waitFor(async () => ((await seen(page)).draws > 0 ? true : undefined), "the first frame");
  const shownTitle = await bounded(page.title(), "reading the title");
  if (shownTitle !== title)
    throw new Error(`the document's title is "${shownTitle}", not "${title}"`);
  for (let i = 0; i < count; i++) {
    if (i > 0) await waitForDraws(page, "drawing between two screenshots");
    const { box, image } = await capture(page);
    const size = `${box.pixelWidth}x${box.pixelHeight} pixels shown at ${box.width}x${box.height}`;
    if (
      box.pixelWidth !== width ||
      box.pixelHeight !== height ||
      box.width !== width ||
      box.height !== height
    ) {
      throw new Error(`the canvas has ${size}, not ${width}x${height} at ${width}x${height}`);
    }
    checkFrame(image);
  }
}

// The drawing context the program drew with, as SDL's render driver: WebGL is its opengles2
// renderer, a 2D context its software one.
export async function renderDriver(page) {
  const { contexts } = await seen(page);
  const granted = contexts.filter((c) => c.granted).map((c) => c.type);
  if (granted.length !== 1)
    throw new Error(`the page got ${granted.length} drawing contexts: ${JSON.stringify(contexts)}`);
  return { webgl: "opengles2", webgl2: "opengles2", "2d": "software" }[granted[0]] ?? granted[0];
}

const hex = (rgb) => rgb.toString(16).padStart(6, "0");

// The pixels of a PNG of 8-bit RGB or RGBA, not interlaced (what the browser's screenshots are),
// as 0xRRGGBB numbers; alpha is dropped, the screenshot of a page being opaque.
export function decodePng(data) {
  let offset = 8;
  let header;
  const chunks = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString("latin1", offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        color: body[9],
        interlace: body[12],
      };
    } else if (type === "IDAT") {
      chunks.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[header?.color];
  if (!channels || header.depth !== 8 || header.interlace !== 0) {
    throw new Error(`unexpected screenshot format ${JSON.stringify(header)}`);
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = header.width * channels;
  const rows = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a),
          pb = Math.abs(p - b),
          pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  const pixels = new Uint32Array(header.width * header.height);
  for (let i = 0; i < pixels.length; i++) {
    const p = i * channels;
    pixels[i] = (rows[p] << 16) | (rows[p + 1] << 8) | rows[p + 2];
  }
  return { width: header.width, height: header.height, pixels };
}
