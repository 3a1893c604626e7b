# quorvexctl stands on the session and the domain libraries only: no Qt library is loaded and
# no symbol of the toolkit model is linked in.
#   cmake -DEXE=<path of quorvexctl> -P check_links.cmake
execute_process(COMMAND ldd "${EXE}" OUTPUT_VARIABLE libraries RESULT_VARIABLE ldd_result)
if(NOT ldd_result EQUAL 0)
  message(FATAL_ERROR "ldd ${EXE} failed")
endif()
if(libraries MATCHES "libQt[0-9]")
  message(FATAL_ERROR "quorvexctl loads Qt:\n${libraries}")
endif()
execute_process(COMMAND nm -C "${EXE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm ${EXE} failed")
endif()
string(REGEX MATCH "[^\n]*DUI::[^\n]*" toolkit "${symbols}")
if(toolkit)
  message(FATAL_ERROR "quorvexctl links the toolkit model: ${toolkit}")
endif()
message(STATUS "quorvexctl: no Qt, no toolkit")
