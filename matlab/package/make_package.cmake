# SPDX-License-Identifier: MIT
# Makes the Octave package from the toolbox folder (run by matlab/CMakeLists.txt):
#   cmake -D toolbox=DIR -D package=FILE.tar.gz -D name=tavrix-VERSION -D description=FILE
#         -D licence=FILE -D architecture=HOST-API -P make_package.cmake
get_filename_component(work ${package} DIRECTORY)
set(root ${work}/package-staging/${name})
file(REMOVE_RECURSE ${work}/package-staging)
file(MAKE_DIRECTORY ${root}/inst/${architecture})
file(COPY_FILE ${description} ${root}/DESCRIPTION)
file(COPY_FILE ${licence} ${root}/COPYING)
file(GLOB functions ${toolbox}/*.m)
file(COPY ${functions} DESTINATION ${root}/inst)
file(COPY ${toolbox}/tavrix_mex.mex ${toolbox}/Tavrix.xll DESTINATION ${root}/inst/${architecture})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${package} ${name}
  WORKING_DIRECTORY ${work}/package-staging COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work}/package-staging)
