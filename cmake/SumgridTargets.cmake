# Warnings and folder libraries, shared by the main build and the fuzz build.
include_guard(GLOBAL)

option(SUMGRID_WERROR "Treat compiler warnings as errors" OFF)

# The warnings every target of ours is built with; -Werror only where asked for (CI).
function(sumgrid_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(SUMGRID_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library of every .cpp file in the calling folder, linked as ARGN says.
function(sumgrid_folder_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} ${ARGN})
  sumgrid_set_options(${name})
endfunction()
