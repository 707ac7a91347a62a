# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # a part of lib.sh's scripts: it reads repo_root and
# sdl3_cached_prefix, and sets sdl3_web_prefix, web_build_dir and web_package for them
# The tools of the web build and of its tests in a headless browser: sourced by scripts/run-web,
# scripts/test and bench/run after lib.sh, never run alone. Like lib.sh's steps, each one checks
# what is already there first.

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

# A complete web build of SDL in PREFIX: the static library, its headers, its CMake package, its
# licence.
is_sdl3_web_prefix() {
  has_files "$1" lib/libSDL3.a include/SDL3/SDL.h lib/cmake/SDL3/SDL3Config.cmake \
    share/licenses/SDL3/LICENSE.txt
}

# Builds SDL for the web once, from the same source package as the other targets (sdl3.sh), as a
# static library (a page loads one WebAssembly module), and sets sdl3_web_prefix to it.
ensure_sdl3_web() {
  # emcc checks its tools on every call unless told not to, which doubles the time of each of
  # SDL's few hundred compiles; install_emscripten has checked them once (emcc --check).
  EMCC_SKIP_SANITY_CHECK=1 ensure_cached_sdl3 web is_sdl3_web_prefix \
    -DCMAKE_TOOLCHAIN_FILE="$web_toolchain" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DCMAKE_C_FLAGS="-include $web_sdl3_shim"
  sdl3_web_prefix=$sdl3_cached_prefix
  link_sdl3_for_presets web "$sdl3_web_prefix"
}

# Configures and builds the web preset PRESET (web, or web-test with the tests' pages) against
# sdl3_web_prefix; extra arguments go to CMake.
build_web() {
  local preset=$1
  shift
  # SDL3_DIR too, as in configure_and_build: the build tree would keep the SDL it found first.
  cmake -S "$repo_root" --preset "$preset" -DCMAKE_FIND_ROOT_PATH="$sdl3_web_prefix" \
    -DSDL3_DIR="$sdl3_web_prefix/lib/cmake/SDL3" "$@" >/dev/null ||
    die "configuring the web build failed (cmake --preset $preset)"
  cmake --build --preset "$preset" >/dev/null || die "building for the web failed (cmake --build --preset $preset)"
}

# The Node.js at web_node, of a version the web tests and the page's server run on.
install_node() {
  install_packages nodejs
  local major
  major=$("$web_node" -p 'process.versions.node.split(".")[0]' 2>/dev/null) ||
    die "$web_node does not run; reinstall Debian's nodejs"
  [ "$major" -ge 18 ] || die "$web_node is Node.js $major; the web tests need 18 or later (Debian 12's)"
}

# What the web tests run, in one go with Emscripten (apt's work per call adds up on a first run):
# Node.js (puppeteer-core comes from npm into the build tree) and Debian's headless Chromium,
# which they drive. A user who is not root runs it in its sandbox (tests/web/browsers.mjs): where
# the system lets no user make namespaces (a container, a chroot), Chromium needs the setuid
# helper of chromium-sandbox, which Debian's chromium recommends.
install_web_test_tools() {
  local packages=(emscripten nodejs chromium-headless-shell)
  [ "$(id -u)" = 0 ] || packages+=(chromium-sandbox)
  # Debian's Node.js comes without npm; a Node.js from elsewhere brings its own, with which
  # Debian's would conflict.
  [ -x /usr/bin/npm ] || packages+=(npm)
  install_packages "${packages[@]}"
  install_emscripten
  install_node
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
  # npm's download cache in the set-up's own cache folder (sdl3.sh), not in ~/.npm.
  (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm_config_cache=$cache_root/npm /usr/bin/npm ci \
    --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null) || die "npm ci could not install puppeteer-core into $dir"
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
