# Included into the set-up's SDL builds after SDL's project() (CMAKE_PROJECT_INCLUDE, from
# scripts/sdl3.sh): the C compiler names SDL's source and build folders by fixed names in what it
# writes (__FILE__ in SDL's messages, debug information), so that the library holds no path of
# the machine or the user that built it.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX,OBJC>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=SDL3>"
  "$<$<COMPILE_LANGUAGE:C,CXX,OBJC>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=SDL3-build>")
