# Hardening of the program's ELF binary on Linux with GCC or Clang: position-independent,
# full RELRO with immediate binding, a stack that cannot execute, the stack protector and
# _FORTIFY_SOURCE. Added to the target, so a user's toolchain and flags stay as they are.
include(CheckPIESupported)

# Hardens the executable TARGET; leaves it as it is off Linux, or with a compiler other than GCC
# and Clang.
function(harden_executable target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the linker cannot make a position-independent executable: ${pie_output}")
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # _FORTIFY_SOURCE works only with optimisation; it is undefined first in case the compiler
  # defines it already, with another level.
  target_compile_options(${target} PRIVATE -fstack-protector-strong
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now,-z,noexecstack")
endfunction()
