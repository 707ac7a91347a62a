// Serves the files of one folder to this machine only (127.0.0.1), on a port that is free:
//   node serve-web.mjs FOLDER [ADDRESS_FILE]
// Prints the address to open and writes it to ADDRESS_FILE too, when given. Ends on SIGINT
// (Ctrl+C) or SIGTERM.
import { createReadStream, promises as fs, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";

const [folder, addressFile] = process.argv.slice(2);
if (!folder) {
  console.error("usage: node serve-web.mjs FOLDER [ADDRESS_FILE]");
  process.exit(2);
}
const root = path.resolve(folder);
// A browser compiles WebAssembly as it downloads it only when it is served as application/wasm.
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
};

async function respond(request, response) {
  const url = new URL(request.url, "http://127.0.0.1");
  let file = path.join(root, decodeURIComponent(url.pathname));
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, { Allow: "GET, HEAD" }).end();
    return;
  }
  if (file !== root && !file.startsWith(root + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  let stat = await fs.stat(file).catch(() => null);
  if (stat?.isDirectory()) {
    file = path.join(file, "index.html");
    stat = await fs.stat(file).catch(() => null);
  }
  if (!stat?.isFile()) {
    response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" }).end("not found\n");
    return;
  }
  // Never cached, so that a page rebuilt while the server runs is the one a reload gets.
  response.writeHead(200, {
    "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
    "Content-Length": stat.size,
    "Cache-Control": "no-store",
  });
  if (request.method === "HEAD") response.end();
  else createReadStream(file).pipe(response);
}

const server = createServer((request, response) => {
  respond(request, response).catch(() => response.writeHead(500).end());
});
server.listen(0, "127.0.0.1", () => {
  const address = `http://127.0.0.1:${server.address().port}/`;
  if (addressFile) writeFileSync(addressFile, `${address}\n`);
  console.log(`serving ${root} at ${address} (Ctrl+C stops it)`);
});
// Stops at once, open connections too (a browser keeps one alive). Node 18's server.close
// returns nothing, so the two calls stand apart.
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
