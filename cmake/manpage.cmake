# The manual page, stamped with the version the built program reports.
execute_process(COMMAND ${MORVEND} version OUTPUT_VARIABLE v ERROR_QUIET
  OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^morvend ([^\n]*)" _ "${v}")
execute_process(COMMAND ${MD2MAN} ${MANUAL} "${CMAKE_MATCH_1}" ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "md2man failed")
endif()
