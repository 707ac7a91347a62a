/* Force-included (-include) into every C file of SDL when SDL is built for the web.
 *
 * SDL 3.2 names the JavaScript library functions its EM_JS code calls with EM_JS_DEPS, a macro
 * that Emscripten added in 3.1.24. Older Emscriptens, such as Debian 12's 3.1.6, lack it, and
 * SDL then fails to compile. There it becomes an unused declaration, and the program names those
 * functions itself when it links (-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE, in CMakeLists.txt). Where
 * Emscripten defines the macro, this header changes nothing. */
#ifndef SDL3_WINDOW_EM_JS_DEPS_H
#define SDL3_WINDOW_EM_JS_DEPS_H

#include <emscripten/emscripten.h>

#ifndef EM_JS_DEPS
#define EM_JS_DEPS(tag, deps) extern int sdl3_window_em_js_deps_##tag
#endif

#endif
