# Read by cpack for each generator of the Windows build: the installer is named -setup.exe, the
# portable archive keeps the plain name.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
