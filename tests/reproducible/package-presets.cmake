# Prints, one a line, the package presets of CMakePresets.json in PRESETS_FILE whose configure
# preset is CONFIGURE_PRESET:
# cmake -DPRESETS_FILE=FILE -DCONFIGURE_PRESET=NAME -P package-presets.cmake
file(READ "${PRESETS_FILE}" presets)
string(JSON count LENGTH "${presets}" packagePresets)
set(index 0)
while(index LESS count)
  string(JSON name GET "${presets}" packagePresets ${index} name)
  string(JSON configure GET "${presets}" packagePresets ${index} configurePreset)
  if(configure STREQUAL CONFIGURE_PRESET)
    message(NOTICE "${name}")
  endif()
  math(EXPR index "${index} + 1")
endwhile()
