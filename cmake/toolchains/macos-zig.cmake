# Cross build for macOS on Linux with zig's clang, which brings macOS's libc
# headers, a stub of its libSystem and libc++ (linked in statically).
# DROVIX_ZIG_WRAPPERS names a directory holding `cc`, `c++`, `ar` and `ranlib`
# that call zig for the target; DROVIX_MACOS_PREFIX the prefix of the
# libraries built or staged for the target (headers, static libraries and .tbd
# stubs); DROVIX_MACOS_ARCH the processor, arm64 or x86_64. scripts/macos-sysroot
# makes them, and a toolchain file of the build's own that sets them and
# includes this one.
foreach(variable DROVIX_ZIG_WRAPPERS DROVIX_MACOS_PREFIX DROVIX_MACOS_ARCH)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} must be set (scripts/macos-sysroot sets it)")
  endif()
endforeach()
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${DROVIX_MACOS_ARCH})
# macOS 13's Darwin.
set(CMAKE_SYSTEM_VERSION 22.0)
set(CMAKE_C_COMPILER "${DROVIX_ZIG_WRAPPERS}/cc")
set(CMAKE_CXX_COMPILER "${DROVIX_ZIG_WRAPPERS}/c++")
set(CMAKE_AR "${DROVIX_ZIG_WRAPPERS}/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${DROVIX_ZIG_WRAPPERS}/ranlib" CACHE FILEPATH "")
# The target and the oldest macOS are zig's -target (in the wrappers): no
# -arch, -isysroot or -mmacosx-version-min from CMake, which looks for an SDK
# that a Linux machine has not.
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DROVIX_ZIG_WRAPPERS DROVIX_MACOS_PREFIX DROVIX_MACOS_ARCH)

# Libraries, headers and packages from the prefix only; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${DROVIX_MACOS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH "${DROVIX_MACOS_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${DROVIX_MACOS_PREFIX}/lib/pkgconfig")
