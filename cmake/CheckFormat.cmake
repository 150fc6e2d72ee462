# cmake -DROOT=... -DCLANG_FORMAT=... -P CheckFormat.cmake
# Every source and header of our own is laid out as .clang-format says; a file that
# is not fails the test run with clang-format's own account of where it differs.
set(sources)
foreach(dir app bench cmake common fuzz preview settings students tests text_format)
  file(GLOB_RECURSE found ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
execute_process(
  COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${sources}
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE status
  ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Not laid out as .clang-format says (run clang-format -i on these files):\n${report}")
endif()
