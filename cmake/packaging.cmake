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
install(FILES "${PROJECT_SOURCE_DIR}/docs/drovix.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_STRIP_FILES ON)
# Test builds and the local release service have no install rules: the package holds drovix and its man page.
include(CPack)

if(DROVIX_BUILD_TESTS)
  find_program(DROVIX_GROFF groff)
  if(DROVIX_GROFF)
    # A warning from groff means a page that some viewer shows wrongly.
    add_test(NAME man_page_renders_without_warnings
      COMMAND sh -c "out=$(\"$1\" -man -ww -z \"$2\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
              sh "${DROVIX_GROFF}" "${PROJECT_SOURCE_DIR}/docs/drovix.1")
  endif()
  find_program(DROVIX_DPKG_DEB dpkg-deb)
  if(DROVIX_DPKG_DEB)
    add_test(NAME debian_package_holds_drovix_and_its_man_page
      COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/package_contents_test.sh" "${PROJECT_BINARY_DIR}")
  endif()
endif()
