# The web build (the `web` preset, on Emscripten's toolchain): the program as NAME.js and
# NAME.wasm with a page of its own, NAME.html, and the page's icon, favicon.png, and the release
# ZIP (`cpack --preset web`).

set(web_page_template "${CMAKE_CURRENT_LIST_DIR}/emscripten/index.html.in")

# Links TARGET as a script for the browser and writes the page that loads it, HTML_NAME (the
# target's name, .html, unless given), into the current binary folder beside it.
function(web_page target)
  set(html_name "${target}.html")
  if(ARGC GREATER 1)
    set(html_name "${ARGV1}")
  endif()
  set_target_properties(${target} PROPERTIES SUFFIX .js)
  # Linked at -O2 rather than Release's -O3: -O3's further passes over the WebAssembly take half
  # as long again as the whole -O2 link (about 40 s against 25 s on one core with Asyncify) and
  # change nothing that this program shows. The last -O on the link line is the one that counts.
  target_link_options(${target} PRIVATE "$<$<CONFIG:Release>:-O2>")
  if(EMSCRIPTEN_VERSION VERSION_LESS 3.1.24)
    # These Emscriptens do not know SDL's EM_JS_DEPS (cmake/emscripten/em_js_deps.h), so the
    # JavaScript functions that SDL's EM_JS code calls are named here instead; from a file, since
    # their names begin with a $ that the build tool would have to quote twice.
    set(functions "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/emscripten/em_js_deps-functions.txt")
    target_link_options(${target} PRIVATE "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${functions}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${functions}")
  endif()
  # The page's icon beside it (resources.cmake).
  add_favicon(${target})
  set(WEB_SCRIPT "${target}.js")
  configure_file("${web_page_template}" "${CMAKE_CURRENT_BINARY_DIR}/${html_name}" @ONLY)
endfunction()

# The release ZIP: the page and its icon, the program's two files, its licence and SDL's, at the
# top of the archive.
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/index.html" "${CMAKE_CURRENT_BINARY_DIR}/favicon.png"
  "$<TARGET_FILE:sdl3-window>"
  "$<TARGET_FILE_DIR:sdl3-window>/sdl3-window.wasm" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
cmake_path(SET sdl3_license NORMALIZE "${SDL3_DIR}/../../../share/licenses/SDL3/LICENSE.txt")
if(EXISTS "${sdl3_license}")
  install(FILES "${sdl3_license}" DESTINATION . RENAME LICENSE-SDL3.txt)
endif()

set(CPACK_PACKAGE_NAME sdl3-window)
set(CPACK_PACKAGE_VENDOR "sdl3-window")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
# The same bytes from every build of the same commit, and SHA256SUMS beside the packages.
include("${CMAKE_CURRENT_LIST_DIR}/reproducible/packages.cmake")
include(CPack)
