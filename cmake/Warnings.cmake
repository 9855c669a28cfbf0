# With inlining off every inline function is emitted, so the linker reports
# a name defined twice (once inline in a header, once in a source file):
# the test script links the program once this way.
option(TESSARY_NO_INLINE "compile the project's code with -fno-inline" OFF)
# That build is made only for its link, and at -O0 a file's compile is
# nearly all parsing of the headers it shares with the others: the
# program's files compile in batches, a fifth of the CPU time. It stays as
# strict: a name defined inline in a header and again in a source file
# fails a batch's compile when both are in one batch, else the link. A batch
# can also fail on two files' own names alike (static functions): the test
# script then compiles that batch's files alone (TESSARY_NO_INLINE_ALONE_MORE)
# and that build decides. Files listed in TESSARY_NO_INLINE_ALONE (paths
# from the top folder) are never batched.
set(TESSARY_NO_INLINE_BATCH 8 CACHE STRING "with inlining off, the program's files compiled as one (1: none)")
set(TESSARY_NO_INLINE_ALONE
  src/base/File.cpp
  src/toolkit/TextRender.cpp
  src/engines/EngineMupdfRender.cpp
  src/engines/PageListCache.cpp
  src/ui/annotations/EditAnnotationsWindow.cpp
  src/ui/canvas/CanvasPaint.cpp
  src/ui/commands/CommandOps.cpp
  src/ui/commands/CustomCommands.cpp
  src/ui/home/HomePage.cpp
  src/ui/commands/ServiceCommands.cpp
  src/app/startup/StartupDocuments.cpp
  src/app/devtools/StressTest.cpp)
# the files of batches that failed in a build before, given by the test script
set(TESSARY_NO_INLINE_ALONE_MORE "" CACHE STRING "more files compiled alone with inlining off")
include(${CMAKE_CURRENT_LIST_DIR}/UnityBatches.cmake)

# the program's own files (those of src/) of target, in batches
function(tessary_no_inline_batches target)
  get_target_property(dir ${target} SOURCE_DIR)
  if(TESSARY_NO_INLINE_BATCH LESS_EQUAL 1 OR NOT dir STREQUAL "${CMAKE_SOURCE_DIR}/src")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(TESSARY_UNITY_ALONE ${TESSARY_NO_INLINE_ALONE} ${TESSARY_NO_INLINE_ALONE_MORE})
  tessary_unity_batches(batched ${target} ${TESSARY_NO_INLINE_BATCH} ${sources})
  set_property(TARGET ${target} PROPERTY SOURCES ${batched})
  # a class derived from one in an unnamed namespace of its own file is
  # harmless, but in a batch GCC takes that file for a header
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endfunction()

# Compile settings for the project's own code (not for third-party code).
function(tessary_code_settings target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
      $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
    if(TESSARY_NO_INLINE)
      target_compile_options(${target} PRIVATE -fno-inline)
      tessary_no_inline_batches(${target})
    endif()
  endif()
endfunction()

# Links a program with no MinGW runtime DLLs to ship beside it.
function(tessary_static_program target)
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
