# Static Linux executables with zig's clang for musl: musl and libc++ come
# with zig and are linked in, so the program needs no program interpreter and
# no shared library. DROVIX_ZIG_WRAPPERS names a directory holding `cc`,
# `c++`, `ar` and `ranlib` that call zig for the target;
# DROVIX_DIST_PROCESSOR the target's processor (x86_64 or aarch64);
# DROVIX_DIST_PREFIX the prefix of the static libraries built for it.
# scripts/dist-linux makes them all, and a toolchain file of the build's own
# that sets them and includes this one.
foreach(variable DROVIX_ZIG_WRAPPERS DROVIX_DIST_PROCESSOR DROVIX_DIST_PREFIX)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} must be set (scripts/dist-linux sets it)")
  endif()
endforeach()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${DROVIX_DIST_PROCESSOR}")
set(CMAKE_C_COMPILER "${DROVIX_ZIG_WRAPPERS}/cc")
set(CMAKE_CXX_COMPILER "${DROVIX_ZIG_WRAPPERS}/c++")
set(CMAKE_AR "${DROVIX_ZIG_WRAPPERS}/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${DROVIX_ZIG_WRAPPERS}/ranlib" CACHE FILEPATH "")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DROVIX_ZIG_WRAPPERS DROVIX_DIST_PROCESSOR DROVIX_DIST_PREFIX)

# Static libraries only, from the prefix; programs from the host.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(CMAKE_FIND_ROOT_PATH "${DROVIX_DIST_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH "${DROVIX_DIST_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${DROVIX_DIST_PREFIX}/lib/pkgconfig")
