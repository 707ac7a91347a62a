# Steps of the web build and its tests in a headless browser: sourced by scripts/run-web and
# scripts/test after lib.sh, never run alone. Like lib.sh's steps, each one checks what is already
# there first.

# Debian's Emscripten (3.1.6 on Debian 12, 3.1.69 on Debian 13) and its CMake toolchain file.
readonly web_toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
# Force-included into SDL's C files: SDL 3.2 needs a macro that Emscripten before 3.1.24 lacks.
readonly web_sdl3_shim=$repo_root/cmake/emscripten/em_js_deps.h
# The Node.js that runs the web tests and the page's server, and that Debian's emcc runs.
readonly web_node=/usr/bin/node
# Debian's emcc loads Debian's JavaScript modules (acorn) from here, which a Node.js that is not
# Debian's own does not search by itself.
export NODE_PATH=/usr/share/nodejs

install_emscripten() {
  install_packages emscripten
  [ -f "$web_toolchain" ] || die "emscripten is installed but $web_toolchain is missing; reinstall emscripten"
  emcc --check >/dev/null 2>&1 || die "emcc finds its tools missing (emcc --check says which); reinstall emscripten"
}

emscripten_version() {
  emcc --version | sed -n -E '1s/.* ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p'
}

# A complete web build of SDL in PREFIX, made by the installed Emscripten: the static library, its
# headers, its CMake package and its licence.
is_sdl3_web_prefix() {
  local f
  for f in lib/libSDL3.a include/SDL3/SDL.h lib/cmake/SDL3/SDL3Config.cmake \
    share/licenses/SDL3/LICENSE.txt; do
    [ -f "$1/$f" ] || return 1
  done
  [ "$(cat "$1/emscripten-version" 2>/dev/null)" = "$(emscripten_version)" ]
}

# Builds SDL for the web from Debian 13's source package once, as a static library (a page loads
# one WebAssembly module), into the cache beside the other builds; sets sdl3_web_prefix to it.
ensure_sdl3_web() {
  local cached staging
  for cached in $(ls -d "$cache_root"/sdl3-*-web 2>/dev/null | sort -V -r); do
    if is_sdl3_web_prefix "$cached"; then
      sdl3_web_prefix=$cached
      return 0
    fi
  done
  fetch_sdl3_source
  sdl3_web_prefix=$cache_root/sdl3-$sdl3_version-web
  # Installed into a staging folder and moved into place, so an interrupted run leaves nothing
  # that a later run would take for a finished build.
  staging=$sdl3_web_prefix.partial
  rm -rf "$staging"
  # emcc checks its tools on every call unless told not to, which doubles the time of each of
  # SDL's few hundred compiles; install_emscripten has checked them once (emcc --check).
  EMCC_SKIP_SANITY_CHECK=1 build_sdl3_from_source "$staging" -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DSDL_SHARED=OFF \
    -DSDL_STATIC=ON -DCMAKE_C_FLAGS="-include $web_sdl3_shim"
  emscripten_version >"$staging/emscripten-version"
  is_sdl3_web_prefix "$staging" || die "SDL $sdl3_version was built for the web but $staging is incomplete"
  rm -rf "$sdl3_web_prefix"
  mv "$staging" "$sdl3_web_prefix"
}

# Configures and builds the web preset PRESET (web, or web-test with the tests' pages) against
# sdl3_web_prefix; extra arguments go to CMake.
build_web() {
  local preset=$1
  shift
  cmake -S "$repo_root" --preset "$preset" -DCMAKE_FIND_ROOT_PATH="$sdl3_web_prefix" "$@" >/dev/null ||
    die "configuring the web build failed (cmake --preset $preset)"
  cmake --build --preset "$preset" >/dev/null || die "building for the web failed (cmake --build --preset $preset)"
}

# Node.js and npm, which Debian's Node.js needs beside it (a Node.js from elsewhere brings its
# own npm, and Debian's npm would conflict with it).
install_node() {
  install_packages nodejs
  [ -x /usr/bin/npm ] || install_packages npm
  local major
  major=$("$web_node" -p 'process.versions.node.split(".")[0]' 2>/dev/null) ||
    die "$web_node does not run; reinstall Debian's nodejs"
  [ "$major" -ge 18 ] || die "$web_node is Node.js $major; the web tests need 18 or later (Debian 12's)"
}

# What the web tests run: Node.js (puppeteer-core comes from npm into the build tree) and
# Debian's headless Chromium, which they drive.
install_web_test_tools() {
  install_node
  install_packages chromium-headless-shell
}

# puppeteer-core, at the version the web tests' lock file pins, into DIR; it downloads no
# browser (the tests use Debian's).
install_web_test_packages() {
  local dir=$1 f
  mkdir -p "$dir"
  for f in package.json package-lock.json .npmrc; do
    cmp -s "$repo_root/tests/web/$f" "$dir/$f" || cp "$repo_root/tests/web/$f" "$dir/$f"
  done
  [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
  (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 /usr/bin/npm ci --ignore-scripts --no-audit --no-fund \
    --loglevel=error >/dev/null) || die "npm ci could not install puppeteer-core into $dir"
}

# The web-test build (the page, the tests' two pages) and its release ZIP; sets web_build_dir and
# web_package.
build_web_for_tests() {
  web_build_dir=$repo_root/build/web-test
  build_web web-test
  rm -rf "$web_build_dir/package"
  cpack --preset web-test >/dev/null || die "packing the web ZIP failed (cpack --preset web-test)"
  web_package=$(ls "$web_build_dir"/package/*.zip)
}
