# Syzygy tablebases: Debian's Fathom probing library (libfathom-dev; for the i386 build,
# libfathom-dev:i386 through multiarch). Found automatically: when its header or a library
# for the target architecture is missing, the engine is built without tablebases and the
# Syzygy options are not announced.
set(QUILLFIN_TB_FOUND OFF)
if(QUILLFIN_TABLEBASES)
  if(QUILLFIN_M32)
    # CMake's own search looks in the folders of the native architecture only.
    find_library(QUILLFIN_FATHOM_LIBRARY_M32 NAMES fathom
                 PATHS /usr/lib/i386-linux-gnu /usr/lib32 NO_DEFAULT_PATH)
    set(fathom_library "${QUILLFIN_FATHOM_LIBRARY_M32}")
  else()
    find_library(QUILLFIN_FATHOM_LIBRARY NAMES fathom)
    set(fathom_library "${QUILLFIN_FATHOM_LIBRARY}")
  endif()
  find_path(QUILLFIN_FATHOM_INCLUDE tbprobe.h)
  if(fathom_library AND QUILLFIN_FATHOM_INCLUDE)
    # The library must link into a program of this build (architecture, flags).
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_INCLUDES "${QUILLFIN_FATHOM_INCLUDE}")
    set(CMAKE_REQUIRED_LIBRARIES "${fathom_library}")
    if(QUILLFIN_M32)
      set(CMAKE_REQUIRED_FLAGS "-m32")
      set(CMAKE_REQUIRED_LINK_OPTIONS "-m32")
      set(check QUILLFIN_FATHOM_LINKS_M32)
    else()
      set(check QUILLFIN_FATHOM_LINKS)
    endif()
    check_cxx_source_compiles("
      #include <tbprobe.h>
      int main() { return tb_init(\"\") ? int(TB_LARGEST) : 1; }" ${check})
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(${check})
      set(QUILLFIN_TB_FOUND ON)
    endif()
  endif()
endif()

if(QUILLFIN_TB_FOUND)
  message(STATUS "Syzygy tablebases: on (${fathom_library})")
  target_compile_definitions(quillfin_core PUBLIC QUILLFIN_TB)
  target_include_directories(quillfin_core SYSTEM PRIVATE "${QUILLFIN_FATHOM_INCLUDE}")
  target_link_libraries(quillfin_core PUBLIC "${fathom_library}")
else()
  message(STATUS "Syzygy tablebases: off (no Fathom library for this build; Debian package libfathom-dev)")
endif()
