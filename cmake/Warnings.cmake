# With inlining off every inline function is emitted, so the linker reports
# a name defined twice (once inline in a header, once in a source file):
# the test script links the program once this way.
option(TESSARY_NO_INLINE "compile the project's code with -fno-inline" OFF)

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
    endif()
  endif()
endfunction()

# Links a program with no MinGW runtime DLLs to ship beside it.
function(tessary_static_program target)
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
