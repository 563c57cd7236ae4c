# Profile-guided build (-DQUILLFIN_PGO=ON). One configure and one build do all three steps:
#  1. a sub-build in <build>/pgo-train compiles quillfin-tool instrumented
#     (-fprofile-generate);
#  2. the training run: `quillfin-tool bench` of that binary writes the profile into
#     <build>/pgo-profile;
#  3. the engine, the tool and their libraries in <build> are compiled with that profile
#     (-fprofile-use).
# The profile's file names are made relative to each build folder (-fprofile-prefix-path),
# so the two builds of one source file find the same profile. A source change rebuilds the
# instrumented tool, which reruns the training and recompiles the profiled objects.
#
# QUILLFIN_PGO_STAGE is set only inside the sub-build.

set(QUILLFIN_PGO_TRAINING_DEPTH 10 CACHE STRING "Depth of the bench search that trains the profile")

function(quillfin_pgo_flags stage dir)
  set(flags "-fprofile-prefix-path=${CMAKE_BINARY_DIR}")
  if(stage STREQUAL "generate")
    # One thread runs the training: plain counter updates are exact and cheaper.
    list(APPEND flags "-fprofile-generate=${dir}" "-fprofile-update=single")
  else()
    # Sources the training does not reach (main.cpp, other tool commands) have no profile.
    list(APPEND flags "-fprofile-use=${dir}" "-fprofile-correction" "-Wno-missing-profile"
         "-Wno-error=coverage-mismatch")
  endif()
  foreach(target quillfin_core quillfin_tools quillfin quillfin-tool)
    target_compile_options(${target} PRIVATE ${flags})
    target_link_options(${target} PRIVATE ${flags})
  endforeach()
endfunction()

if(QUILLFIN_PGO_STAGE STREQUAL "generate")
  quillfin_pgo_flags(generate "${QUILLFIN_PGO_DIR}")
elseif(QUILLFIN_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "QUILLFIN_PGO needs g++ (its profile options)")
  endif()
  if(QUILLFIN_SANITIZE)
    message(FATAL_ERROR "QUILLFIN_PGO is for release builds: leave out QUILLFIN_SANITIZE")
  endif()
  include(ExternalProject)
  # Under make, the sub-build joins the outer build's job server (its -j) through $(MAKE).
  if(CMAKE_GENERATOR MATCHES "Make")
    set(pgo_build_command $(MAKE) quillfin-tool)
  else()
    set(pgo_build_command ${CMAKE_COMMAND} --build "${pgo_train}" --target quillfin-tool)
  endif()
  set(pgo_dir "${CMAKE_BINARY_DIR}/pgo-profile")
  set(pgo_train "${CMAKE_BINARY_DIR}/pgo-train")
  set(pgo_tool "${pgo_train}/quillfin-tool")
  ExternalProject_Add(quillfin_pgo_instrumented
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${pgo_train}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DQUILLFIN_PGO_STAGE=generate
               -DQUILLFIN_PGO_DIR=${pgo_dir}
               -DQUILLFIN_M32=${QUILLFIN_M32}
               -DQUILLFIN_TABLEBASES=${QUILLFIN_TABLEBASES}
               -DQUILLFIN_TESTS=OFF
    BUILD_COMMAND ${pgo_build_command}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${pgo_tool}"
    INSTALL_COMMAND "")
  set(pgo_stamp "${pgo_dir}/trained.stamp")
  add_custom_command(
    OUTPUT "${pgo_stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${pgo_dir}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${pgo_dir}"
    COMMAND "${pgo_tool}" bench ${QUILLFIN_PGO_TRAINING_DEPTH}
    COMMAND ${CMAKE_COMMAND} -E touch "${pgo_stamp}"
    DEPENDS quillfin_pgo_instrumented "${pgo_tool}"
    COMMENT "Training run for the profile-guided build: quillfin-tool bench ${QUILLFIN_PGO_TRAINING_DEPTH}"
    VERBATIM)
  add_custom_target(quillfin_pgo_training DEPENDS "${pgo_stamp}")
  quillfin_pgo_flags(use "${pgo_dir}")
  foreach(target quillfin_core quillfin_tools quillfin quillfin-tool)
    add_dependencies(${target} quillfin_pgo_training)
    get_target_property(sources ${target} SOURCES)
    set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS "${pgo_stamp}")
  endforeach()
endif()
