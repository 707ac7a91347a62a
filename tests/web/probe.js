// Linked into the web tests' builds of the program (--post-js), never into the released page.
// Before main runs it sets the environment variables that the page's address names, one
// ?env=NAME=VALUE each, where the library reads its settings; when main returns it records the
// status in window.mainReturned. With Asyncify, main returns for the last time from inside a
// resumed sleep, after the runtime called its post-run hooks: Asyncify.whenDone() reports that
// return. The library's exit hooks (Module.onExit) are not called then, so they cannot be used.
(function () {
  "use strict";
  var settings = new URLSearchParams(window.location.search).getAll("env");
  addOnPreRun(function () {
    settings.forEach(function (setting) {
      var equals = setting.indexOf("=");
      ENV[setting.slice(0, equals)] = setting.slice(equals + 1);
    });
  });
  function report(status) {
    window.mainReturned = { status: status, at: performance.now() };
  }
  addOnPostRun(function () {
    if (typeof Asyncify !== "undefined" && Asyncify.currData) {
      Asyncify.whenDone().then(report);
    } else {
      report(EXITSTATUS);
    }
  });
})();
