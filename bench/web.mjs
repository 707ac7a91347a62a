// The benchmark's browser rows: node bench/web.mjs MODE SECONDS
// Opens the web tests' build of the program (the released page plus tests/web/probe.js) in the
// fixture's headless Chromium MODE (webgl or software, started by tests/web/fixture.mjs), and
// prints one line as bench-probe does: "ok renderer=... fps=... first_present_ms=... quit_ms=...".
// fps counts presents: the program clears the canvas once a frame. first_present_ms is the first
// frame's last draw, from the start of the page's navigation. quit_ms is from the Escape key's
// event to main's return. Anything that fails prints "fail REASON" and exits with status 2.
import path from "node:path";
import { fileURLToPath } from "node:url";

const [mode, seconds] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const h = await import(path.join(here, "..", "tests", "web", "harness.mjs"));

// Timestamps on the page's own clock (performance.now(), from its navigation's start).
function stamp() {
  const marks = { firstPresent: null, clears: 0, escape: null };
  window.__bench = marks;
  for (const proto of [
    window.WebGLRenderingContext?.prototype,
    window.WebGL2RenderingContext?.prototype,
  ]) {
    if (!proto) continue;
    const clear = proto.clear;
    proto.clear = function (...args) {
      marks.clears++;
      return clear.apply(this, args);
    };
    const drawArrays = proto.drawArrays;
    proto.drawArrays = function (...args) {
      marks.firstPresent ??= performance.now();
      return drawArrays.apply(this, args);
    };
  }
  // The software renderer puts each whole frame on a 2D canvas at once.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    marks.clears++;
    marks.firstPresent ??= performance.now();
    return put.apply(this, args);
  };
  window.addEventListener(
    "keydown",
    (event) => {
      if (event.key === "Escape") marks.escape ??= event.timeStamp;
    },
    true,
  );
}

const { page, close, address } = await h.openPage(mode);
try {
  await h.bounded(page.evaluateOnNewDocument(stamp), "installing the marks");
  await h.openProgram(page, address);
  await h.waitForDraws(page, "the first frame");
  await h.sleep(500); // warm-up
  const marks = () => h.evaluate(page, () => ({ ...window.__bench, now: performance.now() }));
  const before = await marks();
  await h.sleep(Number(seconds) * 1000);
  const after = await marks();
  const fps = ((after.clears - before.clears) * 1000) / (after.now - before.now);
  await h.input("pressing Escape", () => page.keyboard.press("Escape"));
  const { at } = await h.waitFor(() => h.mainReturned(page), "main's return");
  const { escape } = await marks();
  console.log(
    `ok renderer=${await h.renderDriver(page)} fps=${fps.toFixed(1)} ` +
      `first_present_ms=${before.firstPresent.toFixed(1)} quit_ms=${(at - escape).toFixed(1)}`,
  );
} catch (error) {
  console.log(`fail ${error.message}`);
  process.exitCode = 2;
} finally {
  await close();
}
