# Installation of the man page, and the package made by CPack (`cpack
# --config build/CPackConfig.cmake` or `cmake --build build --target package`):
# a Debian package, or on macOS a .tar.gz of the same tree.

include(GNUInstallDirs)

# The man page is written by hand; its title line must name this version.
file(STRINGS "${PROJECT_SOURCE_DIR}/docs/drovix.1" drovix_man_title REGEX "^\\.TH ")
if(NOT drovix_man_title MATCHES "\"drovix ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "docs/drovix.1: the .TH line must name \"drovix ${PROJECT_VERSION}\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/drovix.1")

if(APPLE)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/drovix.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  # Debian's rules: the manual page and the changelog compressed the same way
  # every time (-n: no name or time stamp), the copyright in the package's doc
  # directory, and no section the program does not need.
  find_program(DROVIX_GZIP gzip REQUIRED)
  set(drovix_gzipped "")
  foreach(pair "docs/drovix.1=drovix.1.gz" "cmake/debian/changelog=changelog.Debian.gz")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${target}"
      COMMAND "${DROVIX_GZIP}" -9n -c "${PROJECT_SOURCE_DIR}/${source}" > "${PROJECT_BINARY_DIR}/${target}"
      DEPENDS "${PROJECT_SOURCE_DIR}/${source}" VERBATIM)
    list(APPEND drovix_gzipped "${PROJECT_BINARY_DIR}/${target}")
  endforeach()
  add_custom_target(drovix_compressed_docs ALL DEPENDS ${drovix_gzipped})
  # `cmake --build --target drovix` then `cmake --install` must find the page.
  add_dependencies(drovix drovix_compressed_docs)
  install(FILES "${PROJECT_BINARY_DIR}/drovix.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  # What only the Debian package holds: `cmake --install` leaves it out.
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" "${PROJECT_BINARY_DIR}/changelog.Debian.gz"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/drovix" COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME drovix COMPONENT debian EXCLUDE_FROM_ALL)
  if(CMAKE_OBJCOPY)
    # The compilers' version notes: the strip that packaging does leaves them.
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/drovix\")")
  endif()
endif()

# The shell completions, where each shell looks for those of installed
# programs. zsh: Debian's zsh reads vendor-completions under /usr (a
# /usr/local install is read from site-functions instead: set the directory),
# macOS's and Homebrew's zsh read site-functions.
option(DROVIX_INSTALL_COMPLETIONS "Install the bash, zsh and fish completions" ON)
if(APPLE)
  set(drovix_zsh_completion_dir "${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions")
else()
  set(drovix_zsh_completion_dir "${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions")
endif()
set(DROVIX_ZSH_COMPLETION_DIR "${drovix_zsh_completion_dir}"
    CACHE STRING "Where the zsh completion is installed, under the install prefix unless absolute")
if(DROVIX_INSTALL_COMPLETIONS)
  install(FILES "${PROJECT_SOURCE_DIR}/completions/drovix.bash"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" RENAME drovix)
  install(FILES "${PROJECT_SOURCE_DIR}/completions/_drovix" DESTINATION "${DROVIX_ZSH_COMPLETION_DIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/completions/drovix.fish"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d")
endif()

if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME drovix)
set(CPACK_PACKAGE_VENDOR "drovix")
set(CPACK_PACKAGE_CONTACT "drovix developers <dev@drovix.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "drovix uploads a mobile app build (.apk, .aab or .ipa) to the release-sharing\nservice and prints a share URL. In a terminal it shows a small interactive\nscreen; in scripts and CI pipelines it runs headless and reports through its\nexit status.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies (libcurl, yaml-cpp, utf8proc, ...) as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without trusted roots every request fails. libcurl is among what
# dpkg-shlibdeps finds (named once: a package is built on each release, whose
# libcurl is newer than the oldest drovix takes).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# The Debian revision: the first packaging of this upstream version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
if(NOT APPLE)
  # One package of both components: the program, and the Debian doc files.
  set(CPACK_COMPONENTS_ALL Unspecified debian)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()
# Test builds and the local release service have no install rules: the package holds drovix, its man page and
# its shell completions.
include(CPack)

if(DROVIX_BUILD_TESTS)
  find_program(DROVIX_GROFF groff)
  if(DROVIX_GROFF)
    # A warning from groff means a page that some viewer shows wrongly.
    add_test(NAME man_page_renders_without_warnings
      COMMAND sh -c "out=$(\"$1\" -man -ww -z \"$2\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
              sh "${DROVIX_GROFF}" "${PROJECT_SOURCE_DIR}/docs/drovix.1")
  endif()
  # Installing and packaging work on a build of drovix alone (the tests off),
  # in a directory of its own: cpack builds every target of the tree it packs,
  # and in this one only the built ones count, so a suite that built some
  # targets would wait for all the others. A plain build only: sanitizer and
  # fuzzer builds would make the same package again.
  if(DROVIX_SANITIZE STREQUAL "" AND NOT DROVIX_FUZZ)
    set(drovix_alone_dir "${PROJECT_BINARY_DIR}/drovix-alone")
    add_test(NAME install_after_building_only_drovix_holds_program_man_page_and_completions
      COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/install_test.sh" "${PROJECT_SOURCE_DIR}" "${drovix_alone_dir}"
              "${CMAKE_GENERATOR}" "${CMAKE_BUILD_TYPE}" "${CMAKE_CXX_COMPILER}")
    # The first run compiles drovix, beside the other tests.
    set_tests_properties(install_after_building_only_drovix_holds_program_man_page_and_completions PROPERTIES
      TIMEOUT 1200 FIXTURES_SETUP drovix_alone RESOURCE_LOCK drovix_alone)
    # A cross build's drovix alone is built for the same target (CMake takes
    # the toolchain from the environment when it makes a new build tree).
    if(CMAKE_TOOLCHAIN_FILE)
      set_property(TEST install_after_building_only_drovix_holds_program_man_page_and_completions APPEND PROPERTY
        ENVIRONMENT "CMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
    endif()
    find_program(DROVIX_DPKG_DEB dpkg-deb)
    if(DROVIX_DPKG_DEB)
      add_test(NAME debian_package_holds_drovix_its_man_page_and_completions
        COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/package_contents_test.sh" "${drovix_alone_dir}")
      set_tests_properties(debian_package_holds_drovix_its_man_page_and_completions PROPERTIES
        FIXTURES_REQUIRED drovix_alone RESOURCE_LOCK drovix_alone)
      # dpkg-shlibdeps finds each library's package among the installed ones
      # of the target's architecture, which a cross build's host has none of.
      if(CMAKE_CROSSCOMPILING)
        set_tests_properties(debian_package_holds_drovix_its_man_page_and_completions PROPERTIES DISABLED TRUE)
      endif()
    endif()
  endif()
endif()
