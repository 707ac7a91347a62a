// The layout of the project's JavaScript and of the JSON written by hand, for the Prettier that
// tests/web/package-lock.json pins: Prettier's own, 100 columns wide like the C++ and the CMake.
export default {
  printWidth: 100,
};
