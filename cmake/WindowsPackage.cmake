# The Windows release: `cpack` in the cross build makes
# mivonews-VERSION-win64.zip with the two programs, the demo pages and the
# README and copyright as text files with CR LF line ends.
install(TARGETS mivonews mivonews-setup RUNTIME DESTINATION .)
file(GLOB demo_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*)
list(FILTER demo_files EXCLUDE REGEX "\\.py$")
install(FILES ${demo_files} DESTINATION demo)

# Notepad's line ends, made again whenever the sources change.
foreach(pair "README.md;README.txt" "packaging/debian/copyright;COPYRIGHT.txt")
  list(GET pair 0 source)
  list(GET pair 1 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/${target} "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/${target} DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mivonews)
set(CPACK_PACKAGE_VENDOR "Mivo-Productions")
set(CPACK_PACKAGE_FILE_NAME mivonews-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)  # the debug information stays in the build
include(CPack)
