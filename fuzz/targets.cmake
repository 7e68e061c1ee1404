# The fuzz targets and what they link, for both builds that use them: the libFuzzer build
# (fuzz/CMakeLists.txt, clang only) and the main build, which replays each target's seeds in
# fuzz/corpus/<target>/ as a CTest test (fuzz_replay_<name>) with whatever compiler it has.
# Every target is fuzz/<target>.cpp defining LLVMFuzzerTestOneInput.

set(SUMGRID_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# mode: LIBFUZZER builds the targets for libFuzzer and lists them in fuzz-targets in the build
# folder for fuzz/run.sh; REPLAY builds each as <target>_replay and adds its test.
function(sumgrid_add_fuzz_targets mode)
  # What fuzz_app.h needs: a whole game in-process.
  add_library(sumgrid_fuzz_app INTERFACE)
  target_include_directories(sumgrid_fuzz_app INTERFACE ${SUMGRID_FUZZ_DIR})
  target_link_libraries(sumgrid_fuzz_app INTERFACE sumgrid_run sumgrid_testing)
  sumgrid_manifest(sumgrid_fuzz_app ${SUMGRID_FUZZ_DIR} fuzz_app.h)
  # What the targets of recordings share.
  add_library(sumgrid_fuzz_check INTERFACE)
  target_include_directories(sumgrid_fuzz_check INTERFACE ${SUMGRID_FUZZ_DIR})
  sumgrid_manifest(sumgrid_fuzz_check ${SUMGRID_FUZZ_DIR} fuzz_check.h)

  if(mode STREQUAL REPLAY)
    add_library(sumgrid_fuzz_replay OBJECT ${SUMGRID_FUZZ_DIR}/replay_main.cpp)
    sumgrid_set_options(sumgrid_fuzz_replay)
    sumgrid_manifest(sumgrid_fuzz_replay ${SUMGRID_FUZZ_DIR} replay_main.cpp)
  endif()

  set(names)
  foreach(entry IN ITEMS
      "fuzz_save_load sumgrid_fuzz_app"
      "fuzz_kept sumgrid_fuzz_app"
      "fuzz_scores sumgrid_fuzz_app"
      "fuzz_recording sumgrid_replay sumgrid_fuzz_check"
      "fuzz_input sumgrid_terminal"
      "fuzz_watch sumgrid_watch"
      "fuzz_host sumgrid_host sumgrid_fuzz_check"
      "fuzz_settings sumgrid_shell sumgrid_console")
    separate_arguments(entry)
    list(POP_FRONT entry name)
    list(APPEND names ${name})
    if(mode STREQUAL LIBFUZZER)
      add_executable(${name} ${SUMGRID_FUZZ_DIR}/${name}.cpp)
      target_link_libraries(${name} PRIVATE ${entry})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      sumgrid_set_options(${name})
    elseif(mode STREQUAL REPLAY)
      add_executable(${name}_replay ${SUMGRID_FUZZ_DIR}/${name}.cpp)
      target_link_libraries(${name}_replay PRIVATE sumgrid_fuzz_replay ${entry})
      sumgrid_set_options(${name}_replay)
      sumgrid_manifest(${name}_replay ${SUMGRID_FUZZ_DIR} ${name}.cpp)
      string(REGEX REPLACE "^fuzz_" "" short ${name})
      add_test(NAME fuzz_replay_${short} COMMAND ${name}_replay ${SUMGRID_FUZZ_DIR}/corpus/${name})
    else()
      message(FATAL_ERROR "sumgrid_add_fuzz_targets: LIBFUZZER or REPLAY, not ${mode}")
    endif()
  endforeach()

  if(mode STREQUAL LIBFUZZER)
    list(JOIN names "\n" lines)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets "${lines}\n")
  endif()
endfunction()
