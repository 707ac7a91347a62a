# Run by CPack once it has made the packages of one generator, before it copies them into the
# package folder (CPACK_POST_BUILD_SCRIPTS, set in packages.cmake). CPack writes a .tar.gz's and a
# .zip's members in the staging folder's order, which is the file system's, with the packing
# user's ids, and a .deb's own members with the umask's modes: repack.sh writes them again sorted
# and owned by root, and gives the .deb's members dpkg-deb's mode. Then SHA256SUMS, beside the
# packages, gets a line for each, in the form `sha256sum -c` reads; each generator of a preset
# adds its own packages to the lines that the others wrote.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.](tar[.]gz|zip|deb)$")
    execute_process(
      COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/repack.sh" "${package}" "$ENV{SOURCE_DATE_EPOCH}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not repack ${package} with sorted members (repack.sh's message "
        "is above)")
    endif()
  endif()
endforeach()

set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(lines "")
if(EXISTS "${sums_file}")
  file(STRINGS "${sums_file}" old_lines)
  foreach(line IN LISTS old_lines)
    # A line from another generator of this preset stays while its package is there.
    if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(EXISTS "${CPACK_PACKAGE_DIRECTORY}/${name}")
      set(replaced OFF)
      foreach(package IN LISTS CPACK_PACKAGE_FILES)
        cmake_path(GET package FILENAME package_name)
        if(package_name STREQUAL name)
          set(replaced ON)
        endif()
      endforeach()
      if(NOT replaced)
        list(APPEND lines "${name}|${line}")
      endif()
    endif()
  endforeach()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  cmake_path(GET package FILENAME name)
  file(SHA256 "${package}" sum)
  list(APPEND lines "${name}|${sum}  ${name}")
endforeach()
list(SORT lines)
set(text "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[^|]*[|]" "" line "${line}")
  string(APPEND text "${line}\n")
endforeach()
file(WRITE "${sums_file}" "${text}")
