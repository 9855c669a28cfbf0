# Parsing the system and standard headers is most of the project's compile
# time: every library and test program of many files compiles them once, as
# a precompiled header, instead of once per file. Only C++ files use it.
# Every header is named as found through the include path, never by its
# full path: the header then compiles the same in every clone, and ccache
# shares its objects between clones in other folders.
set(TESSARY_PCH_HEADERS
  <base/BaseUtil.h>
  <commctrl.h>
  <atomic> <functional> <memory> <string> <vector>)

function(tessary_precompiled_headers target)
  cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
  set(headers ${TESSARY_PCH_HEADERS})
  if(P_TESTS)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
  # also for programs that link no library of the program's own
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
