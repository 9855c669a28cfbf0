# Batches of a target's C++ sources compiled as one file each ("unity"
# files): a test file spends most of its compile time parsing the same
# headers (GoogleTest, <windows.h>, the standard library), once per batch
# instead of once per file.
#
# CMake's own unity build writes absolute paths into its batch files, so a
# clone in another folder would miss every ccache entry; these batch files
# include their sources by a path relative to the batch, the same in every
# clone whose build folder sits at the same place in it.

# tessary_unity_batches(out_var target batch_size sources...)
# Sets out_var to the batch files plus every source that is not batched
# (non-C++ sources, generator expressions, and the files, relative to
# the top folder, listed in TESSARY_UNITY_ALONE). A batch keeps the order of the sources given.
function(tessary_unity_batches out_var target batch_size)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(kept "")
  set(batched "")
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${abs})
    if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.cpp$" OR from_root IN_LIST TESSARY_UNITY_ALONE)
      list(APPEND kept ${src})
    else()
      list(APPEND batched ${abs})
    endif()
  endforeach()

  set(batch_files "")
  set(content "")
  set(count 0)
  set(index 0)
  list(LENGTH batched total)
  set(seen 0)
  foreach(abs IN LISTS batched)
    file(RELATIVE_PATH rel ${unity_dir} ${abs})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL batch_size OR seen EQUAL total)
      set(batch ${unity_dir}/batch_${index}.cpp)
      # written only when changed, so a new configure rebuilds nothing
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batch_files ${batch})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out_var} ${batch_files} ${kept} PARENT_SCOPE)
endfunction()
