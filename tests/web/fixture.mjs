// The web cases' private servers, started once before the first case and stopped after the last:
//   node fixture.mjs start|stop DIR
// start: the page server (scripts/serve-web.mjs) on the web build WEB_BUILD_DIR, and headless
// Chromiums (WEB_BROWSER), one with WebGL (SwiftShader through ANGLE), one without, and one more
// with WebGL for the pages that are meant to hang, each with a fresh profile in DIR; writes their
// addresses to DIR/state.json. stop: ends them and removes DIR. A start that fails ends what it
// started and keeps their logs in DIR. Under CTest they also end within a second of the run's
// ctest (TEST_RUN_PID), however that ended. A start over a running set (ctest --repeat runs
// start again before stop) first ends it, and both start and stop end any process left that
// names DIR on its command line (a set whose state was lost, an earlier run's), so that no run
// leaves browsers behind.
// No browser reaches the network or updates anything.
import { spawn } from "node:child_process";
import {
  closeSync,
  existsSync,
  mkdirSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const [command, dir] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const server = path.join(here, "..", "..", "scripts", "serve-web.mjs");
const watchOwner = path.join(here, "..", "support", "watch-owner.sh");
const stateFile = dir && path.join(dir, "state.json");
const boundMs = 20_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The flags the three browsers share: headless, no first-run, sync, update or background traffic, and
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
// A hung page cannot be closed, and a browser that has one never finishes attaching a new
// DevTools client to it, so such pages get a browser of their own.
const webgl = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
const modes = {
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

// Starts PROGRAM detached, its output in LOG; returns its process id.
function startDetached(program, args, log) {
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

// The first LINES lines of FILE, once the process PID that writes it has written them.
async function waitForLines(file, lines, what, pid) {
  const end = Date.now() + boundMs;
  for (;;) {
    const got = existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
    if (got.length >= lines) return got.slice(0, lines);
    if (!alive(pid)) throw new Error(`${what} ended before it was ready`);
    if (Date.now() > end) throw new Error(`${what} was not ready in ${boundMs} ms`);
    await sleep(50);
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Whether any process of the group that PID leads is left: a browser's helpers can outlive it.
const groupAlive = (pid) => alive(-pid);

// The process group of the process PID (the fifth field of its stat, after its name).
function processGroup(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
}

// The process groups, other than this process's own (ctest's, or the watcher's that runs this
// stop), of the processes whose command line names DIR or a path inside it: the page server (its
// address file), the browsers and their helpers (their profiles) and a watcher (the stop it
// runs), whichever start made them. Each of those leads a group of its own.
function leftovers() {
  const own = processGroup("self");
  const inside = dir + path.sep;
  const groups = new Set();
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const commandLine = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (!commandLine.some((word) => word === dir || word.includes(inside))) continue;
      const group = processGroup(entry);
      if (group !== own) groups.add(group);
    } catch {
      // it ended while it was being read
    }
  }
  return [...groups];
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

// Ties the fixture to the run's ctest (TEST_RUN_PID): once ctest has ended while the page server
// SERVER_PID still runs, a watcher (tests/support/watch-owner.sh) runs this script's stop, which
// ends whatever start had started by then. Returns the watcher's process, or null outside CTest.
function tieToRun(serverPid) {
  const owner = process.env.TEST_RUN_PID;
  if (!owner) return null;
  const stopCommand = [process.execPath, fileURLToPath(import.meta.url), "stop", dir];
  return startDetached(
    watchOwner,
    [owner, String(serverPid), "-", "env", "WEB_FIXTURE_WATCHER=1", ...stopCommand],
    "/dev/null",
  );
}

async function start() {
  const build = process.env.WEB_BUILD_DIR;
  const browser = process.env.WEB_BROWSER;
  if (!build || !browser) throw new Error("WEB_BUILD_DIR and WEB_BROWSER must be set");
  await stop();
  mkdirSync(dir, { recursive: true });
  const state = { pids: [], browsers: {} };
  const save = () => writeFileSync(stateFile, JSON.stringify(state, null, 2));
  try {
    const addressFile = path.join(dir, "address");
    const serverPid = startDetached(
      process.execPath,
      [server, build, addressFile],
      path.join(dir, "server.log"),
    );
    state.pids.push(serverPid);
    state.watcher = tieToRun(serverPid);
    save();
    [state.address] = await waitForLines(addressFile, 1, "the page server", serverPid);
    for (const [mode, flags] of Object.entries(modes)) {
      const profile = path.join(dir, `profile-${mode}`);
      const pid = startDetached(
        browser,
        [
          ...common,
          ...flags,
          `--user-data-dir=${profile}`,
          "--remote-debugging-port=0",
          "about:blank",
        ],
        path.join(dir, `browser-${mode}.log`),
      );
      state.pids.push(pid);
      save();
      // Chromium writes the port it chose and the browser's DevTools path to this file.
      const log = path.join(dir, `browser-${mode}.log`);
      const [port, endpoint] = await waitForLines(
        path.join(profile, "DevToolsActivePort"),
        2,
        `the ${mode} browser`,
        pid,
      ).catch((error) => {
        throw browserFailure(mode, log, error);
      });
      state.browsers[mode] = `ws://127.0.0.1:${port}${endpoint}`;
      save();
    }
    console.log(`pages at ${state.address}; browsers ${Object.keys(state.browsers).join(", ")}`);
  } catch (error) {
    await stop({ keepLogs: true });
    throw error;
  }
}

// Ends the processes that start left, and any other left that names DIR (leftovers), then
// removes DIR, or with keepLogs all of it but the logs; the watcher too, unless the watcher is
// what runs this stop.
async function stop({ keepLogs = false } = {}) {
  const state = existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, "utf8")) : {};
  const pids = [...new Set([...(state.pids ?? []), ...leftovers()])];
  if (state.watcher && !process.env.WEB_FIXTURE_WATCHER) pids.push(state.watcher);
  for (const pid of pids) {
    try {
      process.kill(-pid, "SIGTERM"); // the process group: a browser's helpers too
    } catch {
      // the group has already ended
    }
  }
  let end = Date.now() + 5000;
  while (pids.some(groupAlive) && Date.now() < end) await sleep(50);
  for (const pid of pids.filter(groupAlive)) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {
      // the group ended since the look above
    }
  }
  end = Date.now() + 5000;
  while (pids.some(groupAlive) && Date.now() < end) await sleep(50);
  // A helper that left the group may still be writing into a profile: removing retries then.
  const remove = (file) =>
    rmSync(file, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  if (!keepLogs) return remove(dir);
  if (!existsSync(dir)) return;
  for (const entry of readdirSync(dir)) {
    if (!entry.endsWith(".log")) remove(path.join(dir, entry));
  }
}

if (!["start", "stop"].includes(command) || !dir) {
  console.error("usage: node fixture.mjs start|stop DIR");
  process.exit(2);
}
try {
  await (command === "start" ? start() : stop());
} catch (error) {
  console.error(`fixture ${command}: ${error.message}`);
  process.exit(1);
}
