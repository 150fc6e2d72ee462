# cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=... -P RunFuzzer.cmake
# Fuzzes a fresh copy of the seed corpus; the sources' seeds are never written to.
# libFuzzer ends non-zero on a crash, a sanitizer report, a leak, an input slower than
# -timeout or memory above -rss_limit_mb; the failing input is left in WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()
# A dictionary of the format's tokens, where there is one: corpus/NAME.dict.
set(dict)
if(EXISTS ${SEEDS}.dict)
  set(dict -dict=${SEEDS}.dict)
endif()
execute_process(
  COMMAND ${FUZZER} ${dict} -max_total_time=${SECONDS} -timeout=5 -rss_limit_mb=2048 -max_len=65536
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-* ${WORK}/slow-unit-*)
  message(FATAL_ERROR "${FUZZER} failed (${status}); inputs: ${found}")
endif()
