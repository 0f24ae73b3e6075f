# Cross build for arm64 Linux: Debian's cross compiler (g++-aarch64-linux-gnu)
# against a sysroot of Debian's arm64 packages, DROVIX_SYSROOT, and whatever
# the build runs (test discovery, ctest) under qemu-aarch64 with its libraries
# from that sysroot. scripts/cross-linux-arm64 makes the sysroot and a
# toolchain file of the build's own that sets DROVIX_SYSROOT and includes this
# one, so that a build configured from it alone (the install test's) is the
# same cross build.
if(NOT DROVIX_SYSROOT)
  message(FATAL_ERROR "DROVIX_SYSROOT must name the arm64 sysroot (scripts/cross-linux-arm64 makes one)")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${DROVIX_SYSROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DROVIX_SYSROOT)

# Libraries, headers and CMake packages from the sysroot only; programs (tmux,
# groff, gzip, dpkg-deb) from the host, which runs them.
set(CMAKE_FIND_ROOT_PATH "${DROVIX_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the sysroot's .pc files, and puts the sysroot before the
# paths they give.
set(ENV{PKG_CONFIG_LIBDIR} "${DROVIX_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${DROVIX_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${DROVIX_SYSROOT}")

# The dynamic loader and libraries of the sysroot, never those of the cross
# compiler's own libc (/usr/aarch64-linux-gnu): its loader beside the
# sysroot's libc leaves every program that starts a thread or forks spinning.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${DROVIX_SYSROOT}")
