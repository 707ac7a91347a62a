# The program as each desktop shows it besides its window, all from one icon,
# resources/sdl3-window.svg: the program's own frame (the SVG says its geometry).
# - Windows: the icon, version information and a manifest, compiled into the executable
#   (resources/sdl3-window.rc.in) by the resource compiler, windres with MinGW-w64 or rc with MSVC.
# - Linux: a desktop entry and the icon in the hicolor theme, in the install rules (package.cmake).
# - Web: the page's icon, favicon.png beside the page (web.cmake).
# Every size is rendered from the SVG by rsvg-convert; the Windows .ico is packed by icotool.

set(icon_source "${CMAKE_CURRENT_LIST_DIR}/resources/sdl3-window.svg")

# Sets VARIABLE to the path of the program NAME, or stops configuring with a message that names it
# and the Debian package that has it: the build never goes on without a piece of the program.
function(require_program variable name package)
  find_program(${variable} NAMES ${name})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} not found: the build makes the program's icon with it "
      "(Debian: apt install ${package}; scripts/run and scripts/test install it)")
  endif()
endfunction()

require_program(RSVG_CONVERT rsvg-convert librsvg2-bin)

# A rule that renders the icon at SIZE x SIZE pixels into the PNG file OUTPUT, in the current binary
# folder; a target builds it by having it among its sources.
function(render_icon size output)
  get_property(rules DIRECTORY PROPERTY icon_outputs)
  if(output IN_LIST rules)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY icon_outputs "${output}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output=${output} "${icon_source}"
    DEPENDS "${icon_source}" VERBATIM)
endfunction()

# The icon at SIZE into the icon folder of the current binary folder; sets VARIABLE to its path.
function(icon_png size variable)
  set(png "${CMAKE_CURRENT_BINARY_DIR}/icon/sdl3-window-${size}.png")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/icon")
  render_icon(${size} "${png}")
  set(${variable} "${png}" PARENT_SCOPE)
endfunction()

# The sizes of the Linux icon theme's folders that the package fills: hicolor/SIZExSIZE/apps.
set(hicolor_sizes 16 24 32 48 64 128 256)
# The sizes in the Windows .ico: the small and large icons of the shell and Explorer's views.
set(windows_icon_sizes 16 32 48 256)

# Compiles the Windows resources into TARGET: the .ico, the version information from
# project(VERSION) and the manifest.
function(add_windows_resources target)
  enable_language(RC)
  require_program(ICOTOOL icotool icoutils)
  set(ico "${CMAKE_CURRENT_BINARY_DIR}/icon/sdl3-window.ico")
  set(pngs)
  foreach(size IN LISTS windows_icon_sizes)
    icon_png(${size} png)
    if(size EQUAL 256)
      # The large one stays PNG inside the .ico, as Windows expects it; the others become bitmaps.
      list(APPEND pngs "--raw=${png}")
    else()
      list(APPEND pngs "${png}")
    endif()
  endforeach()
  string(REPLACE "--raw=" "" png_files "${pngs}")
  add_custom_command(OUTPUT "${ico}"
    COMMAND "${ICOTOOL}" --create --bit-depth=32 --output=${ico} ${pngs}
    DEPENDS ${png_files} VERBATIM)

  set(RESOURCE_PROGRAM "${target}")
  set(RESOURCE_FILE_NAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  set(RESOURCE_ICON "${ico}")
  set(RESOURCE_MANIFEST "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources/sdl3-window.manifest")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources/sdl3-window.rc.in" "${rc}" @ONLY)
  # The resource compiler reads the files the .rc names without telling the build about them.
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ico};${RESOURCE_MANIFEST}")
  target_sources(${target} PRIVATE "${rc}" "${ico}")
  if(MSVC)
    # The manifest is the .rc's; the linker would add one of its own beside it.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()

# Installs the desktop entry and the hicolor icons of the program TARGET on Linux; sets
# hicolor_pngs to the icons' files.
function(install_desktop_entry target)
  set(DESKTOP_PROGRAM "${target}")
  set(entry "${CMAKE_CURRENT_BINARY_DIR}/${target}.desktop")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources/sdl3-window.desktop.in" "${entry}"
    @ONLY)
  install(FILES "${entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  set(pngs)
  foreach(size IN LISTS hicolor_sizes)
    icon_png(${size} png)
    list(APPEND pngs "${png}")
    install(FILES "${png}" RENAME "${target}.png"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  install(FILES "${icon_source}" RENAME "${target}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  # Built with the program, so that `cmake --build` leaves everything the install rules take.
  target_sources(${target} PRIVATE ${pngs})
  set(hicolor_pngs "${pngs}" PARENT_SCOPE)
endfunction()

# The page's icon, favicon.png, in the current binary folder beside the pages written there, built
# with TARGET.
function(add_favicon target)
  set(favicon "${CMAKE_CURRENT_BINARY_DIR}/favicon.png")
  render_icon(32 "${favicon}")
  target_sources(${target} PRIVATE "${favicon}")
endfunction()
