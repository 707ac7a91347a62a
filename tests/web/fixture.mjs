// The web cases' private servers, started once before the first case and stopped after the last:
//   node fixture.mjs start|stop DIR
// start: the page server (scripts/serve-web.mjs) on the web build WEB_BUILD_DIR, and two headless
// Chromiums (browsers.mjs), one with WebGL (SwiftShader through ANGLE) and one without, each with
// a fresh profile in DIR; writes their addresses to DIR/state.json. (A page that is meant to hang
// gets a browser of its own from the harness, with its profile in DIR too.) stop: ends them and
// removes DIR. A start that fails ends what it started and keeps their logs in DIR. Under CTest
// they also end within a second of the run's ctest (TEST_RUN_PID), however that ended. A start
// over a running set (ctest --repeat runs start again before stop) first ends it, and both start
// and stop end any process left that names DIR on its command line (a set whose state was lost,
// an earlier run's, a hung page's browser), so that no run leaves browsers behind.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  browserAddress,
  endGroups,
  startBrowser,
  startDetached,
  waitForLines,
} from "./browsers.mjs";

const [command, dir] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const server = path.join(here, "..", "..", "scripts", "serve-web.mjs");
const watchOwner = path.join(here, "..", "support", "watch-owner.sh");
const stateFile = dir && path.join(dir, "state.json");
// The browsers that the cases share (a page that is meant to hang gets one of its own).
const sharedModes = ["webgl", "software"];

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
  if (!build || !process.env.WEB_BROWSER) {
    throw new Error("WEB_BUILD_DIR and WEB_BROWSER must be set");
  }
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
    for (const mode of sharedModes) {
      const pid = startBrowser(mode, dir);
      state.pids.push(pid);
      save();
      state.browsers[mode] = await browserAddress(mode, dir, pid);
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
  await endGroups(pids);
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
