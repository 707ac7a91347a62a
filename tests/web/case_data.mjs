// The cases' data file, tests/cases.json, as the web cases read it: the expected frame, the runs,
// the interactions that must end the program or leave it running, the start-up failures, and the
// exclusion rows (the desktop cases read the same file: tests/support/case_data.h). Read and
// checked whole: a file that does not parse, or a row with a name that is not known, throws an
// error saying "FILE:LINE: what is wrong".
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// The data file the cases read: E2E_CASES_FILE when it is set, else the repository's.
export const caseDataPath = () => process.env.E2E_CASES_FILE || path.join(here, "..", "cases.json");

class Reader {
  constructor(file, text) {
    this.file = file;
    this.source = text;
  }

  // The line of the byte at OFFSET, counted from 1.
  lineAt(offset) {
    return this.source.slice(0, offset).split("\n").length;
  }

  // PLACE is the texts of the keys and values on the way to what is wrong, as JSON writes them
  // ("quit", "Escape", "escpae"), each looked for after the one before it.
  fail(place, what) {
    let at = 0;
    for (const value of place) {
      const found = this.source.indexOf(JSON.stringify(value), at);
      if (found < 0) break;
      at = found;
    }
    this.failAtLine(this.lineAt(at), what);
  }

  failAtLine(line, what) {
    throw new Error(`${this.file}:${line}: ${what}`);
  }

  member(object, key, place) {
    if (typeof object !== "object" || object === null || Array.isArray(object)) {
      this.fail(place, "must be an object");
    }
    if (!(key in object)) this.fail(place, `has no "${key}"`);
    return object[key];
  }

  // Fails on a member that is not one of those allowed: a misspelt one would be ignored.
  onlyMembers(object, allowed, place) {
    for (const key of Object.keys(object ?? {})) {
      if (!allowed.includes(key)) this.fail([...place, key], `unknown member "${key}"`);
    }
  }

  text(object, key, place, mayBeEmpty = false) {
    const value = this.member(object, key, place);
    if (typeof value !== "string" || (!mayBeEmpty && value === "")) {
      this.fail([...place, key], `"${key}" must be a text${mayBeEmpty ? "" : ", not empty"}`);
    }
    return value;
  }

  texts(object, key, place, optional = false) {
    if (optional && !(key in object)) return [];
    const value = this.member(object, key, place);
    if (
      !Array.isArray(value) ||
      (!optional && value.length === 0) ||
      !value.every((v) => typeof v === "string")
    ) {
      this.fail(
        [...place, key],
        `"${key}" must be a list of texts${optional ? "" : ", not empty"}`,
      );
    }
    return value;
  }

  number(object, key, place) {
    const value = this.member(object, key, place);
    if (!Number.isInteger(value)) this.fail([...place, key], `"${key}" must be a whole number`);
    return value;
  }

  // An opaque colour, [red, green, blue, 255], as 0xRRGGBB.
  colour(object, key, place) {
    const value = this.member(object, key, place);
    const channels =
      Array.isArray(value) &&
      value.length === 4 &&
      value.every((v) => Number.isInteger(v) && v >= 0 && v <= 255);
    if (!channels || value[3] !== 255) {
      this.fail([...place, key], `"${key}" must be [red, green, blue, 255], each 0 to 255`);
    }
    return (value[0] << 16) | (value[1] << 8) | value[2];
  }
}

function readFrame(r, frame, place) {
  r.onlyMembers(frame, ["title", "window", "background", "rectangle"], place);
  const window = r.member(frame, "window", place);
  const rectangle = r.member(frame, "rectangle", place);
  const at = [...place, "rectangle"];
  return {
    title: r.text(frame, "title", place),
    width: r.number(window, "width", [...place, "window"]),
    height: r.number(window, "height", [...place, "window"]),
    background: r.colour(frame, "background", place),
    rectangle: {
      x: r.number(rectangle, "x", at),
      y: r.number(rectangle, "y", at),
      width: r.number(rectangle, "width", at),
      height: r.number(rectangle, "height", at),
      colour: r.colour(rectangle, "colour", at),
    },
  };
}

function readRuns(r, runs, place) {
  if (typeof runs !== "object" || runs === null || !Object.keys(runs).length) {
    r.fail(place, '"runs" must name the runs');
  }
  return Object.fromEntries(
    Object.entries(runs).map(([name, run]) => {
      const at = [...place, name];
      r.onlyMembers(run, ["suite", "says", "skip", "leave_out", "only"], at);
      return [
        name,
        {
          suite: r.text(run, "suite", at),
          says: r.text(run, "says", at),
          skip: r.texts(run, "skip", at, true),
          leaveOut: r.texts(run, "leave_out", at, true),
          only: r.texts(run, "only", at, true),
        },
      ];
    }),
  );
}

// A table's rows, each with a name and a web name that no other row of the table has.
function readTable(r, table, place, readRow) {
  if (!Array.isArray(table)) r.fail(place, "must be a list of rows");
  const names = new Set();
  return table.map((entry) => {
    const name = r.text(entry, "name", place);
    const at = [...place, name];
    const row = { ...readRow(entry, at), name, web: r.text(entry, "web", at) };
    if (names.has(name) || names.has(`web ${row.web}`)) {
      r.fail(at, `a second row named "${name}" or "${row.web}"`);
    }
    names.add(name).add(`web ${row.web}`);
    return row;
  });
}

const readInteractions = (r, table, place) =>
  readTable(r, table, place, (entry, at) => {
    r.onlyMembers(entry, ["name", "web", "do"], at);
    return { steps: r.texts(entry, "do", at), place: at };
  });

const readStartupFailures = (r, table, place) =>
  readTable(r, table, place, (entry, at) => {
    r.onlyMembers(entry, ["name", "web", "settings", "message", "text"], at);
    const settings = r.member(entry, "settings", at);
    if (typeof settings !== "object" || settings === null || Array.isArray(settings)) {
      r.fail([...at, "settings"], '"settings" must be an object');
    }
    for (const [name, value] of Object.entries(settings)) {
      if (value !== null && typeof value !== "string") {
        r.fail([...at, name], `the setting ${name} must be a text, or null to unset it`);
      }
    }
    return {
      settings,
      message: r.text(entry, "message", at),
      text: r.text(entry, "text", at, true),
      place: at,
    };
  });

function readExclusions(r, table, place, runs) {
  if (!Array.isArray(table)) r.fail(place, "must be a list of rows");
  const wheres = new Set(
    Object.values(runs).flatMap((run) => [...run.skip, ...run.leaveOut, ...run.only]),
  );
  return table.map((entry) => {
    const test = r.text(entry, "case", place);
    const at = [...place, test];
    r.onlyMembers(entry, ["case", "where", "reason"], at);
    const row = { test, where: r.text(entry, "where", at), reason: r.text(entry, "reason", at) };
    if (!wheres.has(row.where)) r.fail([...at, row.where], `no run uses the where "${row.where}"`);
    return { ...row, place: at };
  });
}

// Reads and checks the file at FILE. Its rows' steps are checked by the cases, which know what
// the web can do (checkSteps).
export function readCaseData(file = caseDataPath()) {
  let text;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    throw new Error(`${file}:1: cannot be read (${error.code})`);
  }
  const r = new Reader(file, text);
  let data;
  try {
    data = JSON.parse(text);
  } catch (error) {
    // V8 names the byte: "... in JSON at position 123" (and, in newer versions, its line too).
    const position = /position (\d+)/.exec(error.message);
    const what = error.message.replace(/ in JSON at position.*$/, "");
    r.failAtLine(r.lineAt(position ? Number(position[1]) : text.length), `syntax error: ${what}`);
  }
  const top = [];
  r.onlyMembers(
    data,
    ["frame", "runs", "quit", "keep_running", "startup_failures", "exclusions"],
    top,
  );
  const runs = readRuns(r, r.member(data, "runs", top), ["runs"]);
  return {
    reader: r,
    frame: readFrame(r, r.member(data, "frame", top), ["frame"]),
    runs,
    quit: readInteractions(r, r.member(data, "quit", top), ["quit"]),
    keepRunning: readInteractions(r, r.member(data, "keep_running", top), ["keep_running"]),
    startupFailures: readStartupFailures(r, r.member(data, "startup_failures", top), [
      "startup_failures",
    ]),
    exclusions: readExclusions(r, r.member(data, "exclusions", top), ["exclusions"], runs),
  };
}
