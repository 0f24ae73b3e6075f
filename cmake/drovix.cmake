# Helpers shared by the project's CMake files.

# drovix_yaml_cpp: yaml-cpp under the name its CMake package gives it. Newer
# releases (Homebrew's) export yaml-cpp::yaml-cpp; older ones (Debian 12's),
# only the bare yaml-cpp.
add_library(drovix_yaml_cpp INTERFACE)
if(TARGET yaml-cpp::yaml-cpp)
  target_link_libraries(drovix_yaml_cpp INTERFACE yaml-cpp::yaml-cpp)
else()
  target_link_libraries(drovix_yaml_cpp INTERFACE yaml-cpp)
endif()

# drovix_find_httplib(): the target drovix_httplib, cpp-httplib with HTTPS,
# for the tests' servers and clients. Homebrew (and a build from source)
# installs a CMake package; Debian 12 has only a pkg-config file.
function(drovix_find_httplib)
  find_package(httplib CONFIG QUIET)
  add_library(drovix_httplib INTERFACE)
  if(TARGET httplib::httplib)
    target_link_libraries(drovix_httplib INTERFACE httplib::httplib)
  else()
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    target_link_libraries(drovix_httplib INTERFACE PkgConfig::HTTPLIB)
  endif()
  # Either package may have been built without OpenSSL in its flags; every user
  # of ours needs HTTPS.
  target_compile_definitions(drovix_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(drovix_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endfunction()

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

# drovix_fuzzer(<name> <sources>... LIBS <libs>... [MAX_LEN <bytes>])
# A libFuzzer target beside the unit it attacks, with its seed corpus in
# <name>_corpus/ next to it. Built only with DROVIX_FUZZ; scripts/fuzz runs it,
# with inputs of at most MAX_LEN bytes where a longer one tells no more.
# Only the unit is instrumented for coverage: the fuzzer's own checks are
# neither feedback nor worth the cost of tracing every comparison they make.
function(drovix_fuzzer name)
  if(NOT DROVIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAX_LEN" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(options "")
  if(ARG_MAX_LEN)
    set(options "-max_len=${ARG_MAX_LEN}")
  endif()
  set_property(GLOBAL APPEND PROPERTY DROVIX_FUZZERS "${name}|${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus|${options}")
endfunction()

# The request time-outs of the shipped program, in seconds: each request of an
# upload as a whole, and the key check as a whole.
set(DROVIX_UPLOAD_REQUEST_TIMEOUT_SECONDS 600)
set(DROVIX_KEY_CHECK_TIMEOUT_SECONDS 5)

# drovix_embedded_config(<out-var> <name> <base-url>)
# drovix_embedded_config(<out-var> <name> TEST_BUILD)
# Generates the source that defines the embedded configuration, the YAML
# document of src/config/config.yaml and the request time-outs, and puts its
# path in <out-var>. With <base-url> the document names that address and the
# time-outs are the shipped ones (src/config/embedded_config.cpp.in). With
# TEST_BUILD the address is read from DROVIX_TEST_SERVICE_URL at start, and
# DROVIX_TEST_KEY_CHECK_TIMEOUT_SECONDS and DROVIX_TEST_UPLOAD_TIMEOUT_SECONDS
# may shorten the time-outs (src/config/test_build_config.cpp.in), so that
# tests can run their servers on free ports and need not wait out the shipped
# time-outs; nothing but the test and benchmark builds is made this way.
function(drovix_embedded_config out_var name base_url)
  if(base_url STREQUAL "TEST_BUILD")
    set(template "${PROJECT_SOURCE_DIR}/src/config/test_build_config.cpp.in")
    # A placeholder the test build replaces with the address at start.
    set(DROVIX_CONFIG_BASE_URL "{test-service-url}")
  else()
    if(base_url MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "base URL must not hold a double quote, a backslash or a line break: ${base_url}")
    endif()
    set(template "${PROJECT_SOURCE_DIR}/src/config/embedded_config.cpp.in")
    set(DROVIX_CONFIG_BASE_URL "${base_url}")
  endif()
  file(READ "${PROJECT_SOURCE_DIR}/src/config/config.yaml" yaml)
  string(CONFIGURE "${yaml}" DROVIX_CONFIG_DOCUMENT @ONLY)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${name}_embedded_config.cpp")
  configure_file("${template}" "${generated}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/config/config.yaml")
  set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

# drovix_executable(<name> <base-url>)
# drovix_executable(<name> TEST_BUILD)
# A drovix binary whose embedded configuration names <base-url>, or a test
# build that takes its address from the environment (see
# drovix_embedded_config). The shipped binary and the test builds differ only
# in that generated source.
function(drovix_executable name base_url)
  drovix_embedded_config(generated ${name} "${base_url}")
  add_executable(${name} $<TARGET_OBJECTS:drovix_main> "${generated}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE drovix_app)
endfunction()
