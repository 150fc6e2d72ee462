# brivna_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT seconds]
#                 [ROWS count ROW_SECONDS seconds])
# One Qt Test executable, run by ctest on the offscreen platform with a time bound.
# A test whose rows (and functions without rows) are each bounded by a
# testsupport::RowBound gives their count in ROWS and the bound in ROW_SECONDS, which
# the code reads as BRIVNA_ROW_SECONDS; its time limit is then brivna_rows_timeout's.

# The bound of each row of a whole-program test (the real binary in an X session), in
# seconds: its slowest rows took under 50 s on a machine loaded on every core. Built with
# the sanitizers (BRIVNA_SANITIZE), the program and the tests took about twice as long:
# there each row has three times the bound.
if(BRIVNA_SANITIZE)
  set(kWholeProgramRowSeconds 360)
else()
  set(kWholeProgramRowSeconds 120)
endif()

# The time limit of a test of `rows` rows each bounded by `rowSeconds`, in seconds: the
# rows' bounds together, plus 180 s for the X session's start and the log of an aborted row.
function(brivna_rows_timeout out rows rowSeconds)
  math(EXPR seconds "${rows} * ${rowSeconds} + 180")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(brivna_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;ROWS;ROW_SECONDS" "SOURCES;LIBS" ${ARGN})
  if(T_ROWS OR T_ROW_SECONDS)
    if(NOT T_ROWS OR NOT T_ROW_SECONDS OR T_TIMEOUT)
      message(FATAL_ERROR "${name}: ROWS and ROW_SECONDS go together, in place of TIMEOUT")
    endif()
    brivna_rows_timeout(T_TIMEOUT ${T_ROWS} ${T_ROW_SECONDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(T_ROW_SECONDS)
    target_compile_definitions(${name} PRIVATE BRIVNA_ROW_SECONDS=${T_ROW_SECONDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Looked at once the folder has declared the test's dependencies.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL brivna_label_program_test [[${name}]])")
endfunction()

# The tests that run the program, the real binary (a test that depends on `brivna`) or
# its windows in the test's own process (one that links `app`), carry the label
# `program`, and the target program_tests builds them: the run under the sanitizers
# (BRIVNA_SANITIZE) is theirs. A test declared otherwise than with brivna_add_test that
# runs the program is given the label where it is declared.
add_custom_target(program_tests)
function(brivna_label_program_test name)
  get_target_property(dependencies ${name} MANUALLY_ADDED_DEPENDENCIES)
  get_target_property(libraries ${name} LINK_LIBRARIES)
  if("brivna" IN_LIST dependencies OR "app" IN_LIST libraries)
    set_property(TEST ${name} APPEND PROPERTY LABELS program)
    add_dependencies(program_tests ${name})
  endif()
endfunction()
