# The shipped opening book: book_small.bin, built next to the engine (which looks for it
# in its working folder, then beside itself, then in the installed data folder) from the named opening lines of Debian's pgn-extract package,
# with the default settings of `quillfin-tool book build`. Without that file the build
# says so and goes on without a book.
set(QUILLFIN_ECO_PGN "/usr/share/pgn-extract/eco.pgn" CACHE FILEPATH
    "PGN of opening lines from which book_small.bin is built")
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(QUILLFIN_BOOK_DIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
else()
  set(QUILLFIN_BOOK_DIR "${CMAKE_BINARY_DIR}")
endif()

if(EXISTS "${QUILLFIN_ECO_PGN}")
  add_custom_command(
    OUTPUT "${QUILLFIN_BOOK_DIR}/book_small.bin"
    COMMAND quillfin-tool book build "${QUILLFIN_BOOK_DIR}/book_small.bin" "${QUILLFIN_ECO_PGN}"
    DEPENDS quillfin-tool "${QUILLFIN_ECO_PGN}"
    COMMENT "Building the opening book book_small.bin from ${QUILLFIN_ECO_PGN}"
    VERBATIM)
  add_custom_target(quillfin_book ALL DEPENDS "${QUILLFIN_BOOK_DIR}/book_small.bin")
  install(FILES "${QUILLFIN_BOOK_DIR}/book_small.bin" DESTINATION "${QUILLFIN_INSTALL_DATADIR}")
else()
  message(WARNING "${QUILLFIN_ECO_PGN} not found (Debian package pgn-extract): "
                  "building without the opening book book_small.bin")
endif()
