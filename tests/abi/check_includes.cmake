# Fails when <curl/curl.h> reaches an entry file (src/*.cpp) or a header of the
# context, the facades and their API classes (inc/tarvex/zelconnector/*.h) or of
# the call frame (call/): libcurl stays below the HTTP layer.
#   cmake -DCXX=<compiler> -DROOT=<source tree> -P check_includes.cmake
file(GLOB checked ${ROOT}/src/*.cpp ${ROOT}/inc/tarvex/zelconnector/*.h ${ROOT}/inc/tarvex/zelconnector/call/*.h)
set(offenders "")
foreach(file IN LISTS checked)
  execute_process(
    COMMAND ${CXX} -std=c++17 -x c++ -M -DZEL_BUILDING_LIBRARY -DZEL_SERVICE_DOMAIN="check"
            -I${ROOT}/src -I${ROOT}/inc -I${ROOT}/platform/include ${file}
    OUTPUT_VARIABLE deps ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${file} does not compile on its own:\n${errors}")
  endif()
  if(deps MATCHES "curl/curl\\.h")
    list(APPEND offenders ${file})
  endif()
endforeach()
list(LENGTH checked count)
if(offenders)
  list(JOIN offenders "\n  " offenders)
  message(FATAL_ERROR "<curl/curl.h> reaches:\n  ${offenders}")
endif()
message(STATUS "${count} files checked: none includes <curl/curl.h>")
