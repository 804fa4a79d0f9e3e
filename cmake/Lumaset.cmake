# Shared build rules of the pack's own code.

add_library(lumaset_flags INTERFACE)
target_compile_options(lumaset_flags INTERFACE -Wall -Wextra -Werror)
target_include_directories(lumaset_flags INTERFACE "${PROJECT_SOURCE_DIR}")
# The kernels rely on -O3's vectoriser (at -O2 g++ 12 leaves most loops
# scalar, two to three times slower), so every build of the pack's own code
# runs at the speed the benchmarks measure, whatever the build type. It comes
# after the build type's own -O flag on the command line and wins.
if(LUMASET_FULL_SPEED)
  target_compile_options(lumaset_flags INTERFACE -O3)
endif()

# The fuzz build: libFuzzer's coverage in all of the pack's code (the
# modules a fuzzer loads included), always with the sanitizers.
if(LUMASET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMASET_FUZZ needs clang (libFuzzer)")
  endif()
  set(LUMASET_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(LUMASET_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
if(LUMASET_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A module of the pack: "Name.so" with no "lib" prefix, exporting only the
# listed C entry points.
function(lumaset_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "EXPORTS" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME "${target}")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  set(text "{\n  global:\n")
  foreach(sym IN LISTS ARG_EXPORTS)
    string(APPEND text "    ${sym};\n")
  endforeach()
  string(APPEND text "  local: *;\n};\n")
  file(WRITE "${script}" "${text}")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${LUMASET_MODULE_SUFFIX}"
    OUTPUT_NAME "${ARG_OUTPUT_NAME}"
    LINK_DEPENDS "${script}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  # clang leaves a module's sanitizer runtime to the program that loads it.
  if(NOT (LUMASET_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# Reads the effect-id table into LUMASET_TABLE_IDS and, per id,
# LUMASET_TABLE_NAME_<id>, LUMASET_TABLE_MODULE_<id> and
# LUMASET_TABLE_BUILT_<id> (parent scope).
function(lumaset_read_effect_table file)
  file(STRINGS "${file}" rows REGEX "^LUMA_EFFECT")
  set(ids "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^LUMA_EFFECT(_PENDING)?\\(([0-9]+), \"([^\"]+)\", ([A-Za-z]+)")
      message(FATAL_ERROR "Unreadable row in ${file}: ${row}")
    endif()
    set(id "${CMAKE_MATCH_2}")
    list(APPEND ids "${id}")
    set(LUMASET_TABLE_NAME_${id} "${CMAKE_MATCH_3}" PARENT_SCOPE)
    set(LUMASET_TABLE_MODULE_${id} "${CMAKE_MATCH_4}" PARENT_SCOPE)
    if(CMAKE_MATCH_1)
      set(LUMASET_TABLE_BUILT_${id} OFF PARENT_SCOPE)
    else()
      set(LUMASET_TABLE_BUILT_${id} ON PARENT_SCOPE)
    endif()
  endforeach()
  set(LUMASET_TABLE_IDS "${ids}" PARENT_SCOPE)
endfunction()

# Kernel sources for one instruction set are named after it and compiled
# with its flags: FooKernelsSse41.cpp, FooKernelsAvx2.cpp.
function(lumaset_isa_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "Sse41\\.cpp$")
      set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(src MATCHES "Avx2\\.cpp$")
      set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "-mavx2")
    endif()
  endforeach()
endfunction()
