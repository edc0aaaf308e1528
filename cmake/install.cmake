# Installation and packages: the programs with their manual pages
# (suite_program), the README, and CPack for a Debian package (POSIX) or a
# .zip of the .exe files (Windows).
if(WIN32)
  # The README is the Windows user's manual: beside bin/ in the .zip.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
  # The suite's overview page, which apropos finds by the suite's name.
  install(FILES ${PROJECT_SOURCE_DIR}/man/kestrelsuite.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The uninstall script knows this build's programs and folders.
configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake
               @ONLY)

set(CPACK_PACKAGE_NAME kestrelsuite)
set(CPACK_PACKAGE_VENDOR "KESTREL workstation suite")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console programs for working with a KESTREL mainframe host")
set(CPACK_PACKAGE_CONTACT "Suite Developer <dev@kestrel.local>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Console programs for people who work with a KESTREL mainframe host:\nsign-on string and challenge answer, HTTP PUT upload, SHA-1 and MD5\ndigests, file comparison, record conversion to EBCDIC, and byte-level\nfile patching (zeros, byte ranges, 512-byte blocks, appending).")
  if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps knows only this machine's own libraries, not those of a
    # cross toolchain's sysroot: the target's packages are named here, at the
    # versions the programs were linked against.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${crossdebianarch})
    file(STRINGS ${crosssysroot}/include/features.h glibcminor
         REGEX "^#define[ \t]+__GLIBC_MINOR__[ \t]+[0-9]+")
    string(REGEX MATCH "[0-9]+$" glibcminor "${glibcminor}")
    string(REGEX MATCH "^[0-9]+" gccmajor "${CMAKE_CXX_COMPILER_VERSION}")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6 (>= 2.${glibcminor}), libgcc-s1 (>= 3.0), libstdc++6 (>= ${gccmajor})")
  else()
    # The C and C++ run-time libraries the programs link, as the system's
    # packages name them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
