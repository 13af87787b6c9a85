# A folder of each CTest run's own, for the entries that write files.
#
# Two CTest runs over one build may run side by side (a developer's and a
# script's); an entry that wrote into a fixed place of the build folder would
# overwrite the other run's pictures or stop its fixture server. The entry
# kivo_run_folder_make (fixture kivo_run_folder) makes a folder named after the
# CTest process that runs it, and kivo_run_folder_remove removes it once every
# entry that needs it has ended (tools/run-folder). An entry finds it by
# starting its command through KIVO_IN_RUN_FOLDER, which replaces "{run}" in
# the command's arguments by the folder, and requires the fixture
# (kivo_needs_run_folder).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KIVO_RUN_FOLDER_TOOL ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/run-folder/run_folder.py)
set(KIVO_IN_RUN_FOLDER ${KIVO_RUN_FOLDER_TOOL} in ${CMAKE_BINARY_DIR} --)

add_test(NAME kivo_run_folder_make COMMAND ${KIVO_RUN_FOLDER_TOOL} make ${CMAKE_BINARY_DIR})
set_tests_properties(kivo_run_folder_make PROPERTIES FIXTURES_SETUP kivo_run_folder LABELS suite
  TIMEOUT ${KIVO_TIMEOUT_QUICK})
add_test(NAME kivo_run_folder_remove COMMAND ${KIVO_RUN_FOLDER_TOOL} remove ${CMAKE_BINARY_DIR})
set_tests_properties(kivo_run_folder_remove PROPERTIES FIXTURES_CLEANUP kivo_run_folder LABELS suite
  TIMEOUT ${KIVO_TIMEOUT_QUICK})

# kivo_needs_run_folder(test...): the entries start through KIVO_IN_RUN_FOLDER.
function(kivo_needs_run_folder)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED kivo_run_folder)
endfunction()
