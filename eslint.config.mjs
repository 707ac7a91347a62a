// The checks on the project's JavaScript (the web tests, the bench's browser run, the page
// server): ESLint's recommended rules, with the ESLint that tests/web/package-lock.json pins.
// scripts/checks.sh runs it with LINT_TOOLS_DIR naming the folder that npm installed it into
// (build/test/tests/web/tools), since no node_modules folder sits beside this file.
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(path.join(process.env.LINT_TOOLS_DIR ?? ".", "package.json"));
const js = require("@eslint/js");
const globals = require("globals");

export default [
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      // Node.js scripts whose page.evaluate callbacks run in the page: the browser's names too.
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    // Linked into the program's script by Emscripten (--post-js), beside the runtime's own names.
    files: ["tests/web/probe.js"],
    languageOptions: {
      sourceType: "script",
      globals: {
        ...globals.browser,
        addOnPreRun: "readonly",
        addOnPostRun: "readonly",
        ENV: "readonly",
        Asyncify: "readonly",
        EXITSTATUS: "readonly",
      },
    },
  },
];
