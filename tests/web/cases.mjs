// The web cases, run one at a time by CTest: node cases.mjs CASE (node cases.mjs --list names
// them all). Each opens the program's page in the fixture's headless Chromium, presses real keys
// and reads the canvas back as the browser shows it. The keys that must end the program or leave
// it running, the start-up failures, and what the web cannot run (reported as left out, with the
// reason) are rows of the cases' data file (tests/cases.json), which the desktop cases read too,
// here as the list that the one reader of the file writes for the web (case_data.mjs); the rest
// are the web's own, below.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { readCaseData } from "./case_data.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// How long a case watches the page go on drawing after an input that must not end the program.
const watchMs = 300;
// How long the released page's draw count must hold still after Escape to count as stopped.
const stillMs = 500;

// Checks that main has returned STATUS (within the hang bound, or as WAIT tells) and that nothing
// is drawn after it.
async function checkEnded(h, page, status, wait = h.waitForReturn) {
  const got = await wait(page);
  if (got !== status) throw new Error(`main returned ${got}, not ${status}`);
  const after = (await h.seen(page)).draws;
  await h.sleep(watchMs);
  const later = (await h.seen(page)).draws;
  if (later !== after) throw new Error(`the page drew ${later - after} times after main returned`);
}

// Checks that main has not returned and that the program goes on drawing the exact frame.
async function checkRunning(h, page) {
  await h.sleep(watchMs);
  const returned = await h.mainReturned(page);
  if (returned) throw new Error(`main returned ${returned.status}`);
  await h.checkPage(page, 2);
}

// Opens the test build in the browser MODE, runs BODY(h, page) once it draws, and closes the page.
async function withProgram(mode, body, options = {}) {
  const h = await import("./harness.mjs");
  const { page, close, address } = await h.openPage(mode);
  try {
    await h.openProgram(page, address, options);
    await body(h, page);
    if (page.errors.length) throw new Error(`the page threw: ${page.errors.join("; ")}`);
  } finally {
    await close();
  }
}

const drawing = (h, page) => h.waitForDraws(page, "the first frame");

// The steps of the data's vocabulary that are not a key or a chord of two (a modifier held while
// a key is tapped), each on its key (Escape). A held key sends the keyboard's repeat, as a second
// press.
const heldSteps = {
  "escape-held-down": (key) => ({
    perform: async (k) => {
      await k.down(key);
      await k.down(key);
      await sleep(1000);
      await k.up(key);
    },
  }),
  // Still down once main has returned: it ends on the press, not on the release, so main's return
  // is counted in draws after Escape's key-down (harness.mjs's waitForReturnOnEscape).
  "escape-still-held": (key) => ({
    perform: async (k) => {
      await k.down(key);
      await k.down(key);
    },
    afterExit: (k) => k.up(key),
    endsOnPress: true,
  }),
  // Escape's release alone, with no press before it.
  "escape-release-only": (key) => ({ perform: (k) => k.up(key) }),
};

// A step of the list ({ step, keys }) as the web's keyboard does it, by the keys' DOM codes;
// undefined for one it cannot do (a close request, a signal), which the list never holds unless
// the web skips the case.
function webStep({ step, keys }) {
  const codes = keys.map((key) => key.dom);
  if (heldSteps[step]) return codes.length === 1 ? heldSteps[step](codes[0]) : undefined;
  if (codes.length !== step.split("+").length) return undefined;
  const [first, second] = codes;
  if (second === undefined) return { perform: (k) => k.press(first) };
  return {
    perform: async (k) => {
      await k.down(first);
      await k.press(second);
      await k.up(first);
    },
  };
}

// Input that must not end the program, besides the data's keys: the mouse over the canvas, and
// the page losing and regaining focus.
const harmless = {
  "mouse.move": (page) => page.mouse.move(400, 300, { steps: 5 }),
  "mouse.click": (page) => page.mouse.click(400, 300),
  "mouse.right_click": (page) => page.mouse.click(400, 300, { button: "right" }),
  "mouse.wheel": async (page) => {
    await page.mouse.move(400, 300);
    await page.mouse.wheel({ deltaY: 120 });
  },
  "mouse.drag": async (page) => {
    await page.mouse.move(300, 250);
    await page.mouse.down();
    await page.mouse.move(500, 350, { steps: 5 });
    await page.mouse.up();
  },
  "focus.blur_and_focus": (page) =>
    page.evaluate(() => {
      window.dispatchEvent(new FocusEvent("blur"));
      window.dispatchEvent(new FocusEvent("focus"));
    }),
  "focus.blur_only": (page) => page.evaluate(() => window.dispatchEvent(new FocusEvent("blur"))),
};

// Any line that the program logs begins with one of these.
const programMessage = /^(SDL init error|Window creation error|Renderer creation error): /;

// The cases' data, as the web's run: a list that is missing fails every use of this script, the
// list first. What the web cannot do, case_lists has checked: a row that does it is skipped here.
let data, run, rows;
const rowOf = (name, wheres) => rows.find((row) => row.test === name && wheres.includes(row.where));
try {
  data = readCaseData();
  run = data.run;
  rows = data.exclusions;
} catch (error) {
  console.error(error.message);
  process.exit(2);
}

// The steps of a row of the data, each as the web does it (none for a row it leaves out), and
// their names.
const stepsOf = (row) => (row.steps.every(webStep) ? row.steps.map(webStep) : []);
const stepNames = (row) => row.steps.map(({ step }) => step).join(", ");

// Runs the steps of a row, and what they undo once main has returned.
const perform = (steps, keyboard) =>
  steps.reduce((done, step) => done.then(() => step.perform(keyboard)), Promise.resolve());
const undo = (steps, keyboard) =>
  steps.reduce((done, step) => done.then(() => step.afterExit?.(keyboard)), Promise.resolve());

const cases = {};

// The page in a browser with WebGL and in one without: title, canvas size, every pixel in
// several screenshots, and the renderer that SDL picked.
for (const [mode, driver] of [
  ["webgl", "opengles2"],
  ["software", "software"],
]) {
  cases[`frame.${mode}`] = () =>
    withProgram(mode, async (h, page) => {
      await drawing(h, page);
      await h.checkPage(page, 3);
      const got = await h.renderDriver(page);
      if (got !== driver) throw new Error(`SDL drew with ${got}, not ${driver}`);
      if (page.consoleLines.length)
        throw new Error(`the console shows: ${page.consoleLines.join(" | ")}`);
    });
}

// The data's "quit" rows: each must make main return 0, with nothing drawn after it; within a
// few draws of Escape's key-down when a step holds Escape until main has returned.
const quitting = (row) => {
  const steps = stepsOf(row);
  return async (h, page) => {
    await drawing(h, page);
    await h.input(`doing ${stepNames(row)}`, () => perform(steps, page.keyboard));
    const onPress = steps.some((step) => step.endsOnPress);
    await checkEnded(h, page, 0, onPress ? h.waitForReturnOnEscape : h.waitForReturn);
    await h.input("undoing what is still held", () => undo(steps, page.keyboard));
  };
};
for (const row of data.quit) cases[row.web] = () => withProgram("webgl", quitting(row));

// The data's "keep_running" rows, and the web's own harmless input: the program goes on drawing
// the exact frame, and still ends on Escape after that.
const keepsRunning = (what, input) => () =>
  withProgram("webgl", async (h, page) => {
    await drawing(h, page);
    await h.input(what, () => input(page));
    await checkRunning(h, page);
    await h.input("pressing Escape", () => page.keyboard.press("Escape"));
    await checkEnded(h, page, 0);
  });
for (const row of data.keepRunning) {
  const steps = stepsOf(row);
  cases[row.web] = keepsRunning(stepNames(row), (page) => perform(steps, page.keyboard));
}

// Key presses that queued while the page was busy (a long script, as a page's own work can be),
// then Escape: the program takes all that queued in its next pass, so it ends in the pass after
// Escape's key-down, as with nothing queued. Keys, not pointer motion, which the browser merges
// into one event.
const backlogTaps = 250;
const escapeAfterBacklog = async (h, page) => {
  await drawing(h, page);
  await h.inputWhileBusy(page, `${backlogTaps} taps of A, then Escape`, 3000, () => {
    const sent = [];
    for (let i = 0; i < backlogTaps; i++)
      sent.push(page.keyboard.down("KeyA"), page.keyboard.up("KeyA"));
    sent.push(page.keyboard.down("Escape"), page.keyboard.up("Escape"));
    return sent;
  });
  await checkEnded(h, page, 0, h.waitForReturnOnEscape);
};
cases["escape.after_backlog"] = () => withProgram("webgl", escapeAfterBacklog);

for (const [name, input] of Object.entries(harmless)) {
  cases[`input.${name}`] = keepsRunning(name, input);
}

// While the loop runs the browser goes on with its own work: animation frames keep coming, the
// program keeps drawing and a script evaluation answers, each bounded only to catch a hang: a
// page whose loop never yields gets no animation frame at all. How many come in about a second
// is printed, a figure that a busy machine lowers; the page's frame rate is the benchmark's
// (bench/web.mjs).
cases.responsive = () =>
  withProgram("webgl", async (h, page) => {
    await drawing(h, page);
    const before = await h.seen(page);
    const started = Date.now();
    const more = (count) => async () => (await h.seen(page))[count] > before[count] || undefined;
    await h.waitFor(more("animationFrames"), "an animation frame while the program runs");
    await h.waitFor(more("draws"), "the program's drawing");
    await h.sleep(Math.max(0, 1000 - (Date.now() - started)));
    const after = await h.seen(page);
    const seconds = (Date.now() - started) / 1000;
    const asked = Date.now();
    await h.evaluate(page, () => 1 + 1);
    console.log(
      `${after.animationFrames - before.animationFrames} animation frames and ` +
        `${after.draws - before.draws} draws in ${seconds} s; ` +
        `an evaluation answered in ${Date.now() - asked} ms`,
    );
  });

// The data's start-up failures, through the library's own settings, which the page sets in the
// module's environment (it cannot unset one): the one line the program logs, and main's status.
for (const row of data.startupFailures) {
  const { settings, message, text } = row;
  cases[row.web] = () =>
    withProgram(
      "webgl",
      async (h, page) => {
        await checkEnded(h, page, 1);
        const logged = page.consoleLines.filter((line) => programMessage.test(line));
        const libraryText = logged[0]?.startsWith(message) && logged[0].slice(message.length);
        if (logged.length !== 1 || !libraryText || !libraryText.includes(text)) {
          throw new Error(
            `the program logged ${JSON.stringify(logged)}, not one line "${message}..." ` +
              `whose library text holds "${text}"`,
          );
        }
        console.log(`logged: ${logged[0]}`);
        const { draws } = await h.seen(page);
        if (draws) throw new Error(`the page drew ${draws} times`);
      },
      { settings },
    );
}

// The checks themselves can fail: linked without Asyncify the loop never yields to the browser,
// so the page hangs before its first frame reaches the screen, and the frame check must say so.
cases["harness.reports_hang"] = async () => {
  const h = await import("./harness.mjs");
  const { page, close, address } = await h.openPage("hang");
  try {
    const verdict = await h
      .openProgram(page, address, { build: "no-asyncify" })
      .then(() => h.checkPage(page, 1))
      .then(
        () => "passed",
        (error) => error.message,
      );
    if (!/hangs/.test(verdict))
      throw new Error(`the frame check did not report a hang: ${verdict}`);
    console.log(`the frame check reported: ${verdict}`);
  } finally {
    await close();
  }
};

// And the Escape cases can fail: on the program's loop with one fault each
// (tests/support/faulty_loop.cpp), the held Escape case must report a program that ends on the
// release, and the backlog case one that takes one queued event a pass.
// The held Escape case is the data's quit row whose Escape is still held when main returns.
const escapeHeldRow = data.quit.find((row) =>
  row.steps.some(({ step }) => step === "escape-still-held"),
);
for (const [name, build, body] of [
  ["reports_quit_on_release", "quits-on-release", escapeHeldRow && quitting(escapeHeldRow)],
  ["reports_one_event_per_pass", "one-event-per-pass", escapeAfterBacklog],
]) {
  cases[`harness.${name}`] = async () => {
    if (!body) throw new Error('no "quit" row of the data holds Escape until main returns');
    const started = Date.now();
    const verdict = await withProgram("webgl", body, { build }).then(
      () => "passed",
      (error) => error.message,
    );
    if (!/still running .* after Escape's key-down/.test(verdict))
      throw new Error(`the case did not report the fault: ${verdict}`);
    console.log(`the case reported, ${Date.now() - started} ms after it began: ${verdict}`);
  };
}

// Checks that the page's one icon link resolves to address + favicon.png and fetches the bytes
// of the file at FAVICON, as a PNG.
async function checkIcon(h, page, address, favicon) {
  const icon = await h.evaluate(page, async () => {
    const links = [...document.querySelectorAll("link[rel~=icon]")];
    if (links.length !== 1) return { links: links.length };
    const response = await fetch(links[0].href);
    return {
      links: 1,
      href: links[0].href,
      status: response.status,
      type: response.headers.get("content-type"),
      bytes: [...new Uint8Array(await response.arrayBuffer())],
    };
  });
  if (icon.links !== 1) throw new Error(`the page has ${icon.links} icon links, not one`);
  const expected = new URL("favicon.png", address).href;
  if (icon.href !== expected) throw new Error(`the page's icon is ${icon.href}, not ${expected}`);
  if (icon.status !== 200 || icon.type !== "image/png") {
    throw new Error(`the page's icon comes with status ${icon.status} as ${icon.type}`);
  }
  if (!Buffer.from(icon.bytes).equals(readFileSync(favicon))) {
    throw new Error(`the page's icon is not ${favicon}`);
  }
  console.log(`the page's icon: ${icon.href}, ${icon.bytes.length} bytes of PNG`);
}

// The release ZIP, unpacked into an empty folder (WEB_UNPACKED) and served from there as a user
// would: only the page, its icon, the program's two files, its licence and SDL's; the page's icon
// link fetches the icon in the ZIP, and the page shows nothing but the canvas, says nothing on the
// console, draws the exact frame, and stops drawing on Escape.
cases["package.served"] = async () => {
  const h = await import("./harness.mjs");
  const folder = process.env.WEB_UNPACKED;
  const files = readdirSync(folder).sort().join(" ");
  const expected =
    "LICENSE-SDL3.txt LICENSE.txt favicon.png index.html sdl3-window.js sdl3-window.wasm";
  if (files !== expected) throw new Error(`the package holds ${files}, not ${expected}`);
  const { page, close } = await h.openPage("webgl");
  const addressFile = path.join(mkdtempSync(path.join(os.tmpdir(), "web-package-")), "address");
  const server = spawn(
    process.execPath,
    [path.join(here, "..", "..", "scripts", "serve-web.mjs"), folder, addressFile],
    { stdio: "ignore" },
  );
  try {
    const address = await h.waitFor(
      () =>
        existsSync(addressFile) ? readFileSync(addressFile, "utf8").trim() || undefined : undefined,
      "the package's server start",
    );
    await h.bounded(page.goto(address, { waitUntil: "load" }), "loading the page");
    await checkIcon(h, page, address, path.join(folder, "favicon.png"));
    await drawing(h, page);
    await h.checkPage(page, 2);
    const body = await h.evaluate(page, () => ({
      text: document.body.innerText.trim(),
      shown: [...document.body.children]
        .filter((e) => e.tagName !== "SCRIPT")
        .map((e) => e.tagName),
    }));
    if (body.text !== "" || body.shown.join() !== "CANVAS")
      throw new Error(`the page shows ${JSON.stringify(body)}`);
    if (page.consoleLines.length)
      throw new Error(`the console shows: ${page.consoleLines.join(" | ")}`);
    await h.input("pressing Escape", () => page.keyboard.press("Escape"));
    // Without the tests' probe the page does not tell main's status: drawing stops, and stays so.
    // It has stopped once the count has held still for stillMs: a browser that the machine keeps
    // busy may draw nothing between two quick looks while the program still runs.
    let last = -1;
    let since = Date.now();
    await h.waitFor(async () => {
      const { draws } = await h.seen(page);
      if (draws !== last) {
        last = draws;
        since = Date.now();
        return undefined;
      }
      return Date.now() - since >= stillMs ? true : undefined;
    }, "the end of drawing after Escape");
    await h.sleep(watchMs);
    const { draws } = await h.seen(page);
    if (draws !== last) throw new Error("the page went on drawing after Escape");
  } finally {
    server.kill();
    rmSync(path.dirname(addressFile), { recursive: true, force: true });
    await close();
  }
};

// Whether the run lists the case at all, and why it leaves it out when it does not run it.
const lists = (name) => (run.only.length ? !!rowOf(name, run.only) : !rowOf(name, run.leaveOut));
const leftOut = (name) => rowOf(name, run.skip)?.reason;

// A row, or the selection, that names no case is an error: so a renamed case cannot silently move
// out of the web's run.
const [name] = process.argv.slice(2);
const problems = rows
  .filter((row) => !cases[row.test])
  .map((row) => `an exclusion names no existing case: ${row.test}`);
if (name !== undefined && name !== "--list" && !cases[name]) {
  problems.push(`the selection names no existing case: ${name}`);
}
if (name === undefined || problems.length) {
  console.error(problems.length ? problems.join("\n") : "usage: node cases.mjs CASE|--list");
  process.exit(2);
}
if (name === "--list") {
  console.log(Object.keys(cases).filter(lists).join("\n"));
} else if (leftOut(name)) {
  console.log(`left out ${run.says}: ${leftOut(name)}`);
} else {
  try {
    // Within CTest's timeout, so that a case that hangs says so itself.
    const { bounded } = await import("./harness.mjs");
    await bounded(cases[name](), "the case", 150_000);
    process.exit(0);
  } catch (error) {
    console.error(`${name}: ${error.message}`);
    process.exit(1);
  }
}
