# Third-party libraries, cross-built into a cache by deps/build-deps.sh.
# TESSARY_DEPS points at its prefix (include/ and lib/).
if(NOT TESSARY_DEPS)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/deps/build-deps.sh --prefix
                  OUTPUT_VARIABLE TESSARY_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(TESSARY_DEPS "${TESSARY_DEPS}" CACHE PATH "Prefix of the cross-built third-party libraries")
# Only the headers need to be there: the test script configures and compiles
# the program's objects while the libraries still build, and links once
# they are in.
if(NOT EXISTS "${TESSARY_DEPS}/include/mupdf/fitz.h")
  message(FATAL_ERROR "Third-party libraries not found in '${TESSARY_DEPS}': run deps/build-deps.sh first")
endif()

function(tessary_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${TESSARY_DEPS}/lib/${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${TESSARY_DEPS}/include")
endfunction()

tessary_import(deps_mupdf_third libmupdf-third.a)
tessary_import(deps_mupdf_core libmupdf.a)
target_link_libraries(deps_mupdf_core INTERFACE deps_mupdf_third)
add_library(deps::mupdf INTERFACE IMPORTED GLOBAL)
target_link_libraries(deps::mupdf INTERFACE deps_mupdf_core deps_mupdf_third)

# zlib lives inside libmupdf-third.a: one copy for every user.
add_library(deps::zlib INTERFACE IMPORTED GLOBAL)
target_link_libraries(deps::zlib INTERFACE deps_mupdf_third)

tessary_import(deps::sharpyuv libsharpyuv.a)
tessary_import(deps::webp libwebp.a)
target_link_libraries(deps::webp INTERFACE deps::sharpyuv)

tessary_import(deps::lzma liblzma.a)
target_compile_definitions(deps::lzma INTERFACE LZMA_API_STATIC)
tessary_import(deps::bz2 libbz2.a)
tessary_import(deps::archive libarchive.a)
target_compile_definitions(deps::archive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(deps::archive INTERFACE deps::lzma deps::bz2 deps::zlib bcrypt)

tessary_import(deps::lzmasdk liblzmasdk.a)
set_target_properties(deps::lzmasdk PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TESSARY_DEPS}/include/lzma")

tessary_import(deps::synctex libsynctex.a)
set_target_properties(deps::synctex PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TESSARY_DEPS}/include/synctex;${TESSARY_DEPS}/include")
target_link_libraries(deps::synctex INTERFACE deps::zlib shlwapi)

tessary_import(deps::chm libchm.a)
# chm_open takes a wide-character path.
target_compile_definitions(deps::chm INTERFACE PPC_BSTR)

tessary_import(deps::unrar libunrar.a)
target_compile_definitions(deps::unrar INTERFACE RARDLL)
target_link_libraries(deps::unrar INTERFACE powrprof ole32 oleaut32 wbemuuid)

tessary_import(deps::gtest libgtest.a)
tessary_import(deps::gtest_main libgtest_main.a)
target_link_libraries(deps::gtest_main INTERFACE deps::gtest)
