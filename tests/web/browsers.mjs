// Debian's headless Chromium (WEB_BROWSER) as the web cases start it, each with a fresh profile:
// the fixture's browsers (fixture.mjs), and the browser of its own that the harness starts for
// each page that is meant to hang (harness.mjs). Also the ending of the process groups they lead.
// No browser reaches the network or updates anything.
import { spawn } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync } from "node:fs";
import path from "node:path";

// How long a browser (or the fixture's page server) may take to start, and a group to end.
export const boundMs = 20_000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The flags every browser has: headless, no first-run, sync, update or background traffic, and
// the sandbox off only for root, where Chromium refuses to start with it. Any other user gets
// Chromium's sandbox: its namespace sandbox where the system lets users make namespaces, else
// the setuid helper of Debian's chromium-sandbox (scripts/web.sh installs it).
const common = [
  "--headless",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--disable-breakpad",
  "--mute-audio",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];
// WebGL on the CPU gives SDL its opengles2 renderer; with SwiftShader as the compositor's GL only,
// the page has no WebGL and SDL falls back to its software renderer on a 2D canvas.
// A page that hangs in WebGL calls leaves the GPU process a backlog of them that takes it a
// minute or more of all the CPU it can get to work off, even once its renderer has ended, and
// the browser stops answering its DevTools clients as soon as it closes the page, until the GPU
// process is done: so each such page gets a browser of its own, which is ended, not closed.
const webgl = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
export const modes = {
  webgl,
  software: ["--use-gl=swiftshader"],
  hang: webgl,
};

// The browsers never see a display: with one in their environment, even a headless Chromium
// tries it for its GPU process, and without it WebGL is gone. Nor the user's session bus.
const environment = { ...process.env };
for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"]) {
  delete environment[name];
}

// Starts PROGRAM detached (in a session and process group of its own), its output in LOG;
// returns its process id.
export function startDetached(program, args, log) {
  const out = openSync(log, "a");
  const child = spawn(program, args, {
    detached: true,
    stdio: ["ignore", out, out],
    env: environment,
  });
  closeSync(out);
  child.unref();
  return child.pid;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Whether any process of the group that PID leads is left: a browser's helpers can outlive it.
const groupAlive = (pid) => alive(-pid);

// The first LINES lines of FILE, once the process PID that writes it has written them.
export async function waitForLines(file, lines, what, pid) {
  const end = Date.now() + boundMs;
  for (;;) {
    const got = existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
    if (got.length >= lines) return got.slice(0, lines);
    if (!alive(pid)) throw new Error(`${what} ended before it was ready`);
    if (Date.now() > end) throw new Error(`${what} was not ready in ${boundMs} ms`);
    await sleep(50);
  }
}

// Why the browser MODE, whose output is in LOG, did not start (ERROR), with where its log is kept.
function browserFailure(mode, log, error) {
  const said = existsSync(log) ? readFileSync(log, "utf8") : "";
  let why = `${error.message}; its log: ${log}`;
  if (said.includes("No usable sandbox")) {
    const user = process.env.USER ?? `user ${process.getuid?.()}`;
    why +=
      `\nChromium found no usable sandbox for ${user}: this system lets no user make the ` +
      "namespaces of its own sandbox, and the setuid helper is missing. Install Debian's " +
      "chromium-sandbox (`sudo apt-get install chromium-sandbox`; scripts/test installs it).";
  }
  return new Error(why);
}

// Starts the browser MODE (of modes) with the fresh profile DIR/profile-MODE, its output in
// DIR/browser-MODE.log; returns its process id, which leads the group of its helpers.
export function startBrowser(mode, dir) {
  const browser = process.env.WEB_BROWSER;
  if (!browser) throw new Error("WEB_BROWSER must be set");
  return startDetached(
    browser,
    [
      ...common,
      ...modes[mode],
      `--user-data-dir=${path.join(dir, `profile-${mode}`)}`,
      "--remote-debugging-port=0",
      "about:blank",
    ],
    path.join(dir, `browser-${mode}.log`),
  );
}

// The DevTools address of the browser MODE that startBrowser(MODE, DIR) started as PID, once
// it listens.
export async function browserAddress(mode, dir, pid) {
  // Chromium writes the port it chose and the browser's DevTools path to this file.
  const log = path.join(dir, `browser-${mode}.log`);
  const [port, endpoint] = await waitForLines(
    path.join(dir, `profile-${mode}`, "DevToolsActivePort"),
    2,
    `the ${mode} browser`,
    pid,
  ).catch((error) => {
    throw browserFailure(mode, log, error);
  });
  return `ws://127.0.0.1:${port}${endpoint}`;
}

// Ends the process groups that PIDS lead, sending each of SIGNALS in turn to the groups still
// left, and waiting up to five seconds after each for them to end.
export async function endGroups(pids, signals = ["SIGTERM", "SIGKILL"]) {
  for (const signal of signals) {
    for (const pid of pids.filter(groupAlive)) {
      try {
        process.kill(-pid, signal);
      } catch {
        // the group ended since the look above
      }
    }
    const end = Date.now() + 5000;
    while (pids.some(groupAlive) && Date.now() < end) await sleep(50);
  }
}
