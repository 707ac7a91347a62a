# Run by CPack before it installs the project into its staging folder (CPACK_INSTALL_SCRIPTS, set
# in packages.cmake): sets SOURCE_DATE_EPOCH in CPack's environment for everything after it. The
# install step's strip takes it for the time stamp it writes into a Windows executable's header,
# and CPack's generators for every time they write (archive members, a .deb's own members and its
# gzip headers).
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")
reproducible_source_date("${CPACK_REPRODUCIBLE_SOURCE_DIR}")
set(ENV{SOURCE_DATE_EPOCH} "${source_date_epoch}")
