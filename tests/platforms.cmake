# The platforms of platforms.txt in the test build: each one's settings as cache variables, its
# launcher found, and its folder added when its first setting is given (scripts/test gives the
# settings of each platform it built); the platforms' runs checked against cases.json.
# cmake-lint 0.6.13 predates string(JSON) (CMake 3.19) and takes its arguments for a wrong form.
# cmake-lint: disable=E1120

# Reads platforms.txt into the global properties platforms (their names) and platform:NAME:KEY
# (each field, "-" read as empty), as scripts/platforms.sh reads it.
function(read_platforms file)
  file(STRINGS "${file}" lines)
  set(platform "")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    elseif(line MATCHES "^[ \t]+(.*)$")
      string(REGEX REPLACE "[ \t]+" ";" words "${CMAKE_MATCH_1}")
      set_property(GLOBAL APPEND PROPERTY platform:${platform}:${key} ${words})
      continue()
    elseif(NOT line MATCHES "^([a-z0-9]+): *(.*)$")
      message(FATAL_ERROR "${file}: not a \"key: value\" line: ${line}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(value STREQUAL "-")
      set(value "")
    endif()
    string(REGEX REPLACE "[ \t]+" ";" value "${value}")
    if(key STREQUAL "platform")
      set(platform "${value}")
      list(APPEND names "${platform}")
    endif()
    set_property(GLOBAL PROPERTY platform:${platform}:${key} ${value})
  endforeach()
  set_property(GLOBAL PROPERTY platforms ${names})
endfunction()

# Sets VARIABLE to the field KEY of PLATFORM, a list: platform_field(VARIABLE PLATFORM KEY).
function(platform_field variable platform key)
  get_property(value GLOBAL PROPERTY platform:${platform}:${key})
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# Fails unless every run of cases.json is a run of one platform, and every platform's run is one
# of cases.json.
function(check_platform_runs cases_json)
  file(READ "${cases_json}" json)
  string(JSON count LENGTH "${json}" runs)
  math(EXPR last "${count} - 1")
  set(case_runs "")
  foreach(index RANGE ${last})
    string(JSON run MEMBER "${json}" runs ${index})
    list(APPEND case_runs "${run}")
  endforeach()
  get_property(platforms GLOBAL PROPERTY platforms)
  set(claimed "")
  foreach(platform IN LISTS platforms)
    platform_field(runs ${platform} runs)
    foreach(run IN LISTS runs)
      if(NOT run IN_LIST case_runs)
        message(FATAL_ERROR "tests/platforms.txt: the platform ${platform} names the run ${run}, "
          "which tests/cases.json does not have")
      endif()
    endforeach()
    list(APPEND claimed ${runs})
  endforeach()
  foreach(run IN LISTS case_runs)
    if(NOT run IN_LIST claimed)
      message(FATAL_ERROR "tests/cases.json: the run ${run} is no platform's: add it to the runs "
        "of its platform in tests/platforms.txt")
    endif()
  endforeach()
endfunction()

# Finds the launcher of PLATFORM, its field "VARIABLE NAME...": each NAME a program's name on PATH
# or its path, and fails with what to do when it is missing.
function(find_platform_launcher platform)
  platform_field(launcher ${platform} launcher)
  if(NOT launcher)
    return()
  endif()
  list(POP_FRONT launcher variable)
  set(names "")
  set(folders "")
  foreach(program IN LISTS launcher)
    get_filename_component(name "${program}" NAME)
    list(APPEND names "${name}")
    if(IS_ABSOLUTE "${program}")
      get_filename_component(folder "${program}" DIRECTORY)
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  if(folders)
    find_program(${variable} NAMES ${names} PATHS ${folders} NO_DEFAULT_PATH)
  else()
    find_program(${variable} NAMES ${names})
  endif()
  if(NOT ${variable})
    list(JOIN launcher " or " programs)
    message(FATAL_ERROR "the ${platform} suites run the program with ${programs}, which is not "
      "installed: scripts/test installs it")
  endif()
endfunction()

# add_platform_suites(TABLE): the cache variables of every platform's settings, and the folder of
# each platform whose first setting is given. The folder sees the platform's name as `platform`
# (platform_field reads its fields). Two platforms may share a folder, which is added with the
# first of them: the later one's settings alone are refused.
function(add_platform_suites platform_table)
  read_platforms("${platform_table}")
  check_platform_runs("${PROJECT_SOURCE_DIR}/tests/cases.json")
  get_property(platforms GLOBAL PROPERTY platforms)
  set(platform_folders_seen "")
  set(platform_folders_added "")
  foreach(platform IN LISTS platforms)
    platform_field(platform_settings ${platform} settings)
    set(platform_first_setting "")
    foreach(platform_setting IN LISTS platform_settings)
      string(REGEX REPLACE "=.*" "" platform_setting "${platform_setting}")
      set(${platform_setting} "" CACHE STRING
        "Given by scripts/test for the platform ${platform} (tests/platforms.txt)")
      if(NOT platform_first_setting)
        set(platform_first_setting "${platform_setting}")
      endif()
    endforeach()
    platform_field(platform_folder ${platform} folder)
    if(platform_first_setting AND ${platform_first_setting})
      if(platform_folder IN_LIST platform_folders_seen
          AND NOT platform_folder IN_LIST platform_folders_added)
        message(FATAL_ERROR "${platform_first_setting} is given without the settings of the "
          "platform before ${platform} in tests/platforms.txt, whose folder "
          "tests/${platform_folder} it shares")
      endif()
      find_platform_launcher(${platform})
      if(NOT platform_folder IN_LIST platform_folders_added)
        add_subdirectory("${platform_folder}")
        list(APPEND platform_folders_added "${platform_folder}")
      endif()
    endif()
    list(APPEND platform_folders_seen "${platform_folder}")
  endforeach()
endfunction()
