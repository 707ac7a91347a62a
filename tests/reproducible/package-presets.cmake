# Prints, one a line, the package presets of CMakePresets.json in PRESETS_FILE whose configure
# preset is CONFIGURE_PRESET: cmake -DPRESETS_FILE=... -DCONFIGURE_PRESET=... -P package-presets.cmake
file(READ "${PRESETS_FILE}" presets)
string(JSON count LENGTH "${presets}" packagePresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${presets}" packagePresets ${index} name)
  string(JSON configure GET "${presets}" packagePresets ${index} configurePreset)
  if(configure STREQUAL CONFIGURE_PRESET)
    message(NOTICE "${name}")
  endif()
endforeach()
