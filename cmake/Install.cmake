# Install rules and the Debian package. `cmake --install` puts the programs in
# bin/, the demo pages in share/mivonews/demo/, the man pages in
# share/man/man1/ and the README, copyright and changelog in
# share/doc/mivonews/, by GNUInstallDirs; `cpack` makes the .deb.
include(GNUInstallDirs)

set(MIVO_PACKAGE_MAINTAINER "Mivo-News maintainers <mivonews@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(MIVO_DEB_RELEASE 1)
set(MIVO_DEB_VERSION ${PROJECT_VERSION}-${MIVO_DEB_RELEASE})
# Packages of libraries the programs load with dlopen: shlibdeps cannot see
# those, and a door that goes on without them recommends them only.
set(MIVO_DLOPEN_PACKAGES "")
# The door's pictures (--format=png, --publish); compose links libpng for its
# own, and then shlibdeps makes it a dependency already.
if(NOT TARGET mivonews-compose)
  list(APPEND MIVO_DLOPEN_PACKAGES libpng16-16)
endif()
if(ALSA_FOUND)
  list(APPEND MIVO_DLOPEN_PACKAGES libasound2)  # the ALSA speaker
endif()

add_subdirectory(${PROJECT_SOURCE_DIR}/man ${PROJECT_BINARY_DIR}/man)

# The package's changelog names its version: the two must not drift apart.
set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
file(STRINGS ${debian_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^mivonews \\(${MIVO_DEB_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${changelog_top}', "
                      "but this is version ${MIVO_DEB_VERSION}: add an entry for it")
endif()
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP} ${debian_dir}/changelog ${changelog_gz}
  DEPENDS ${debian_dir}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})

set(MIVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/mivonews)
install(TARGETS mivonews mivonews-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET mivonews-compose)
  install(TARGETS mivonews-compose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
file(GLOB demo_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*)
list(FILTER demo_files EXCLUDE REGEX "\\.py$")
install(FILES ${demo_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/mivonews/demo)
install(FILES ${MIVO_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${debian_dir}/copyright ${changelog_gz}
        DESTINATION ${MIVO_DOC_DIR})
install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME mivonews)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivonews)
set(CPACK_PACKAGE_VENDOR "Mivo-Productions")
set(CPACK_PACKAGE_CONTACT ${MIVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows a series of ANSI news pages")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Mivo-News is a door for a bulletin board system: the BBS starts it when a\n"
  "caller picks it from a menu, and it shows a numbered series of ANSI news\n"
  "pages one at a time, with a Next / Prev / Exit menu bar and an animated\n"
  "closing screen. Pages may hold ANSI, AVATAR and ANSI music. The door takes\n"
  "the caller from a DORINFO1.DEF door information file and a serial line,\n"
  "a socket or pty on standard input and output, or an open descriptor; it\n"
  "mirrors the caller's screen on the sysop's terminal and plays the music.\n"
  "mivonews-setup writes the door's configuration files; mivonews-compose\n"
  "lays out Markdown, text and RSS or Atom feeds as the door's pages.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MIVO_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN MIVO_DLOPEN_PACKAGES ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
