# Installation and the Debian package. `cmake --install <build> [--prefix P]` puts the two
# programs in P/bin, the shipped book in P/share/quillfin (where the engine looks for a
# book it does not find in its working folder or beside itself), the documents in
# P/share/doc/quillfin and the manual pages in P/share/man/man6. `cpack -G DEB` in the
# build folder packs the same files under /usr.
include(GNUInstallDirs)

# The engine finds the installed book from its own folder (bin/../share/quillfin, so a tree
# installed under another prefix or packed under /usr finds its book too), then at the
# data folder of the configured prefix.
set(QUILLFIN_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/quillfin")
file(RELATIVE_PATH QUILLFIN_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/quillfin")
set_property(SOURCE src/book/book.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QUILLFIN_DATA_FROM_BIN="${QUILLFIN_DATA_FROM_BIN}"
  QUILLFIN_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/quillfin")

install(TARGETS quillfin quillfin-tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES man/quillfin.6 man/quillfin-tool.6 DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
# The book's own rule is in cmake/book.cmake, next to the command that builds it.

set(CPACK_PACKAGE_NAME quillfin)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGE_VENDOR "Orlavin and Tessaly")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillfin is a chess engine for chess GUIs and match managers that speak the UCI
protocol. It plays from a shipped opening book, then searches on one thread or, with
the Threads option, on several that share one transposition table.
The package also holds quillfin-tool, which runs parts of the engine from the
command line (perft, evaluation, benchmark, building and showing books).")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(QUILLFIN_DEB_MAINTAINER "Quillfin developers" CACHE STRING
    "Maintainer field of the Debian package (Name <address>)")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLFIN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUILLFIN_M32)
  # On an x86-64 build machine dpkg-shlibdeps would name the multilib packages
  # (lib32stdc++6), which an i386 system does not have: the i386 libraries are named here.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 4.2), libstdc++6 (>= 11)")
  if(QUILLFIN_TB_FOUND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libfathom1")  # the Syzygy probing library
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps (package dpkg-dev) finds the libraries
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quillfin_1.0_amd64.deb
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
