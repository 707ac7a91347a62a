# What makes every release package the same bytes wherever, whenever and by whomever it is built,
# for every CPack generator of the build: included by package.cmake and web.cmake before
# include(CPack). When CPack runs, the time is the last commit's (SOURCE_DATE_EPOCH, unless it is
# set: install-time.cmake), the staged files get that time and modes that do not depend on the
# umask (pre-build.cmake), and once the packages are made (post-build.cmake) the .tar.gz and .zip
# archives are written again with their members sorted and owned by root, and SHA256SUMS beside
# the packages lists them all.
set(CPACK_REPRODUCIBLE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
list(APPEND CPACK_INSTALL_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/install-time.cmake")
list(APPEND CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/pre-build.cmake")
list(APPEND CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/post-build.cmake")
