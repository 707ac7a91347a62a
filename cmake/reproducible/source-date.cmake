# Sets source_date_epoch to the time the release packages carry: SOURCE_DATE_EPOCH when it is set,
# else the time of the last commit of the source folder SOURCE_DIR, else (a source tree without
# git, as a release tarball) the newest modification time among the files the packages are built
# from, which `git archive` sets to the commit's time.
function(reproducible_source_date source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(git_program git)
  if(git_program)
    # safe.directory: a clone that another user owns still gives its commit's time.
    execute_process(COMMAND "${git_program}" -c "safe.directory=${source_dir}" -C "${source_dir}"
      log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
      ERROR_QUIET)
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(source_date_epoch "${commit_time}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(GLOB_RECURSE inputs "${source_dir}/cmake/*")
  list(APPEND inputs "${source_dir}/CMakeLists.txt" "${source_dir}/main.cpp"
    "${source_dir}/LICENSE")
  set(newest 0)
  foreach(input IN LISTS inputs)
    file(TIMESTAMP "${input}" time "%s" UTC)
    if(time GREATER newest)
      set(newest "${time}")
    endif()
  endforeach()
  message(STATUS "${source_dir} is no git clone: the packages carry the time of its newest "
    "source file, ${newest}; set SOURCE_DATE_EPOCH to choose another")
  set(source_date_epoch "${newest}" PARENT_SCOPE)
endfunction()
