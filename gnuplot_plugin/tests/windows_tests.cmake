# SPDX-License-Identifier: MIT
# Tests of tavrix_in_gnuplot.dll, cross-built for Windows and run under the
# cross-compiling emulator (Wine): the in-process record tests, loading the
# plug-in with LoadLibrary, against the real Tavrix.xll and against the
# stand-in; and the PE export and import tables. (gnuplot for Windows is not
# at hand here: gnuplot itself runs the plug-in in the Linux tests only.)
#
# Windows looks for the DLLs a module imports in the program's own folder
# first, not in the folder of the module that imports them. So the stand-in
# run uses a folder of its own holding the stand-in Tavrix.xll, a copy of the
# plug-in and a copy of the test program.
include(GoogleTest)
set(stand_in_dir ${CMAKE_CURRENT_BINARY_DIR}/stand_in)
include(${CMAKE_CURRENT_SOURCE_DIR}/stand_in.cmake)
set_target_properties(stand_in_tavrix PROPERTIES
  OUTPUT_NAME "Tavrix" PREFIX "" SUFFIX ".xll"
  RUNTIME_OUTPUT_DIRECTORY ${stand_in_dir} ARCHIVE_OUTPUT_DIRECTORY ${stand_in_dir}/lib)

add_executable(tavrix_in_gnuplot_test plugin_test.cpp)
target_include_directories(tavrix_in_gnuplot_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(tavrix_in_gnuplot_test PRIVATE tavrix tavrix_test_support GTest::gtest)
add_dependencies(tavrix_in_gnuplot_test tavrix_in_gnuplot)

set(stand_in_plugin ${stand_in_dir}/tavrix_in_gnuplot.dll)
set(stand_in_program ${stand_in_dir}/tavrix_in_gnuplot_test.exe)
add_custom_command(OUTPUT ${stand_in_plugin} ${stand_in_program}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavrix_in_gnuplot> ${stand_in_plugin}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavrix_in_gnuplot_test> ${stand_in_program}
  DEPENDS tavrix_in_gnuplot tavrix_in_gnuplot_test $<TARGET_FILE:tavrix_in_gnuplot>
          $<TARGET_FILE:tavrix_in_gnuplot_test>
  COMMENT "Copying the plug-in and its test beside the stand-in library")
add_custom_target(tavrix_in_gnuplot_stand_in_copies ALL DEPENDS ${stand_in_plugin} ${stand_in_program} stand_in_tavrix)

add_test(NAME gnuplot_plugin.in_process
  COMMAND tavrix_in_gnuplot_test $<TARGET_FILE:tavrix_in_gnuplot> --gtest_filter=-StandIn/*)
# The copy is not a target, so the emulator is named here.
add_test(NAME gnuplot_plugin.in_process_stand_in
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${stand_in_program} ${stand_in_plugin} --stand-in)

add_test(NAME gnuplot_plugin.windows_exports
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_windows_binary.py
          --objdump ${CMAKE_OBJDUMP} --binary $<TARGET_FILE:tavrix_in_gnuplot> --imports-also Tavrix.xll
          --exports-from-table gnuplot)
