# SPDX-License-Identifier: MIT
# The stand-in Tavrix.xll: its probes (stand_in_tavrix.cpp) and its operations,
# one per entry of the table of operations, written by make_stand_in.py.
set(stand_in_operations ${CMAKE_CURRENT_BINARY_DIR}/stand_in_operations.cpp)
add_custom_command(OUTPUT ${stand_in_operations}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_stand_in.py ${stand_in_operations}
          ${PROJECT_SOURCE_DIR}/pricing/tavrix_operations.def
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_stand_in.py ${PROJECT_SOURCE_DIR}/pricing/tavrix_operations.def
          ${PROJECT_SOURCE_DIR}/cmake/tavrix_operations.py
  COMMENT "Writing the stand-in's operations from the table of operations")
add_library(stand_in_tavrix SHARED stand_in_tavrix.cpp ${stand_in_operations})
target_include_directories(stand_in_tavrix PRIVATE ${PROJECT_SOURCE_DIR}/pricing ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(stand_in_tavrix PRIVATE TAVRIX_BUILDING_LIBRARY)
