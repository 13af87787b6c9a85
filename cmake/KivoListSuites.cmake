# Run after a test binary is built: lists its GoogleTest suites and writes the
# CTest entries, one per suite. Arguments come as -D definitions from
# kivo_test_suites() in KivoTestSuites.cmake.
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  # Only ends a hang: a listing takes a moment, even on a loaded machine.
  TIMEOUT 600)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
  # case lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "X11$")
      # On a real X server without a compositing manager, a server of its
      # own (tools/x11/with-xvfb), like every other X11 entry.
      string(REGEX REPLACE "X11$" "" base "${suite}")
      set(name "${TARGET}:${base}_x11")
      set(x11_labels x11)
      if(LABELS)
        set(x11_labels "${LABELS};x11")
      endif()
      string(APPEND script
        "add_test([==[${name}]==] [==[${WITH_XVFB}]==] -s [==[${X11_SERVER_ARGUMENTS}]==]"
        " [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES\n"
        "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
        "  SKIP_REGULAR_EXPRESSION [==[KIVO: every case of this run skipped]==]\n"
        "  ENVIRONMENT [==[QT_QPA_PLATFORM=xcb]==]\n"
        "  LABELS [==[${x11_labels}]==]\n"
        "  TIMEOUT \${KIVO_X11_SUITE_TIMEOUT}\n")
      string(APPEND script ")\n")
      continue()
    else()
      set(name "${TARGET}:${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES\n"
        "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
        "  SKIP_REGULAR_EXPRESSION [==[KIVO: every case of this run skipped]==]\n"
        "  TIMEOUT \${KIVO_SUITE_TIMEOUT}\n")
      if(ENVIRONMENT)
        string(APPEND script "  ENVIRONMENT [==[${ENVIRONMENT}]==]\n")
      endif()
    endif()
    if(LABELS)
      string(APPEND script "  LABELS [==[${LABELS}]==]\n")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
