# Run by CPack once the package's files are staged, before it packs them (CPACK_PRE_BUILD_SCRIPTS,
# set in packages.cmake): gives every staged file the time SOURCE_DATE_EPOCH (install-time.cmake
# set it) and a mode that the umask had no part in: 0755 for folders and programs, 0644 for every
# other file.
execute_process(
  COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/normalise-tree.sh" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
    "$ENV{SOURCE_DATE_EPOCH}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not set the staged files' modes and times in "
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
