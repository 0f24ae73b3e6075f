# Helpers shared by the project's CMake files.

# drovix_unit_test(<name> <sources>... LIBS <libs>... [THREADS])
# A GoogleTest executable that sits beside the code it tests, with the shared
# test helpers (tests/helpers), its tests labelled "unit", or "threads" with
# THREADS: those run under ThreadSanitizer too.
function(drovix_unit_test name)
  if(NOT DROVIX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "THREADS" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} drovix_test_helpers GTest::gmock GTest::gtest_main)
  # One label only: a list would not survive the way to the discovered tests.
  set(label unit)
  if(ARG_THREADS)
    set(label threads)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${label})
endfunction()

# drovix_fuzzer(<name> <sources>... LIBS <libs>...)
# A libFuzzer target beside the unit it attacks, with its seed corpus in
# <name>_corpus/ next to it. Built only with DROVIX_FUZZ; scripts/fuzz runs it.
function(drovix_fuzzer name)
  if(NOT DROVIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY DROVIX_FUZZERS "${name}=${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus")
endfunction()

# drovix_embedded_config(<out-var> <name> <base-url> [UPLOAD_TIMEOUT_SECONDS <n>])
# Generates the source that holds the YAML document of src/config/config.yaml
# with <base-url> filled in, and the request time-outs, and puts its path in
# <out-var>. Only test builds shorten the upload time-out.
function(drovix_embedded_config out_var name base_url)
  cmake_parse_arguments(ARG "" "UPLOAD_TIMEOUT_SECONDS" "" ${ARGN})
  if(NOT ARG_UPLOAD_TIMEOUT_SECONDS)
    set(ARG_UPLOAD_TIMEOUT_SECONDS 600)
  endif()
  if(base_url MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "base URL must not hold a double quote, a backslash or a line break: ${base_url}")
  endif()
  set(DROVIX_CONFIG_BASE_URL "${base_url}")
  file(READ "${PROJECT_SOURCE_DIR}/src/config/config.yaml" template)
  string(CONFIGURE "${template}" document @ONLY)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${name}_embedded_config.cpp")
  file(CONFIGURE OUTPUT "${generated}"
       CONTENT "// Generated from src/config/config.yaml; do not edit.\n#include \"config/embedded_config.h\"\n\nnamespace drovix {\nconst std::string_view kEmbeddedConfig = R\"drovix_yaml(${document})drovix_yaml\";\nconst std::chrono::seconds kUploadRequestTimeout{${ARG_UPLOAD_TIMEOUT_SECONDS}};\n}\n"
       @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/config/config.yaml")
  set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

# drovix_executable(<name> <base-url> [UPLOAD_TIMEOUT_SECONDS <n>])
# A drovix binary whose embedded configuration names <base-url>. The shipped
# binary and the test builds differ only in that generated source.
function(drovix_executable name base_url)
  drovix_embedded_config(generated ${name} "${base_url}" ${ARGN})
  add_executable(${name} $<TARGET_OBJECTS:drovix_main> "${generated}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE drovix_app)
endfunction()
