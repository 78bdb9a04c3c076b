# SPDX-License-Identifier: MIT
# Tests of tavrix_timing.exe, cross-built for Windows and run under the
# cross-compiling emulator (Wine). The Python tests of the Linux build run here
# too: they start the program through the emulator and timing_launcher.exe, and
# their report model calls, through ctypes, the Linux build of the same sources,
# which TAVRIX_LINUX_BUILD_DIR names (scripts/test_windows.sh makes it). Beyond
# them, test_windows_builds.py compares the reports of the two builds line by
# line, and timing_windows_clock checks the clock's rate.
#
# Built here, outside bin/:
#  - timing_fault_library/Tavrix.xll: the stand-in library, with a copy of
#    tavrix_timing.exe beside it, where Windows looks for the DLL first;
#  - timing_test_tools/timing_launcher.exe.
include(GoogleTest)
set(TAVRIX_LINUX_BUILD_DIR "" CACHE PATH
  "Linux build of the same sources (configured with tests) for the model of the Windows timing tests")

set(fault_dir ${CMAKE_BINARY_DIR}/timing_fault_library)
add_library(timing_fault_library SHARED stand_in_library.cpp)
target_include_directories(timing_fault_library PRIVATE ${PROJECT_SOURCE_DIR}/pricing)
target_compile_definitions(timing_fault_library PRIVATE TAVRIX_BUILDING_LIBRARY)
set_target_properties(timing_fault_library PROPERTIES
  OUTPUT_NAME "Tavrix" PREFIX "" SUFFIX ".xll"
  RUNTIME_OUTPUT_DIRECTORY ${fault_dir} ARCHIVE_OUTPUT_DIRECTORY ${fault_dir}/lib)

set(fault_program ${fault_dir}/tavrix_timing.exe)
add_custom_command(OUTPUT ${fault_program}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavrix_timing> ${fault_program}
  DEPENDS tavrix_timing $<TARGET_FILE:tavrix_timing>
  COMMENT "Copying tavrix_timing.exe beside the stand-in library")
add_custom_target(timing_fault_program ALL DEPENDS ${fault_program} timing_fault_library)

add_executable(timing_launcher windows_launcher.cpp)
set_target_properties(timing_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/timing_test_tools)

add_executable(timing_windows_clock_test windows_clock_test.cpp)
target_link_libraries(timing_windows_clock_test PRIVATE GTest::gtest_main)
set_target_properties(timing_windows_clock_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/timing_test_tools)
add_test(NAME timing_windows_clock COMMAND timing_windows_clock_test)

# The program's PE tables: no exports; imports only Tavrix.xll and DLLs that Windows ships.
add_test(NAME timing_windows_imports
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_windows_binary.py
          --objdump ${CMAKE_OBJDUMP} --binary $<TARGET_FILE:tavrix_timing> --imports-also Tavrix.xll)

set(linux_build ${TAVRIX_LINUX_BUILD_DIR})
if(NOT linux_build OR NOT EXISTS ${linux_build}/CMakeCache.txt)
  message(WARNING "TAVRIX_LINUX_BUILD_DIR does not name a Linux build: the timing report tests are not registered "
                  "(scripts/test_windows.sh makes that build and passes it)")
  return()
endif()
set(emulator_arguments)
foreach(word IN LISTS TAVRIX_WINE_COMMAND)
  list(APPEND emulator_arguments "--emulator=${word}")
endforeach()
set(timing_test_arguments
  --program $<TARGET_FILE:tavrix_timing>
  --fault-program ${fault_program}
  --library ${linux_build}/bin/Tavrix.xll
  --fault-library ${linux_build}/timing_fault_library/Tavrix.xll
  --linux-program ${linux_build}/bin/tavrix_timing
  --launcher $<TARGET_FILE:timing_launcher>
  ${emulator_arguments})
foreach(test_name report command_line failures windows_builds)
  add_test(NAME timing_${test_name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_${test_name}.py ${timing_test_arguments})
endforeach()
