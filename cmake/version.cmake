# Writes the version text from git describe, in the form v0.2.0-326-gf7b24cb;
# without a release tag: v0.0.0-N-gHASH with N the number of commits.
execute_process(COMMAND git describe --tags --long --dirty --match "v*"
  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE v RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT rc EQUAL 0)
  execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE n RESULT_VARIABLE rc1 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git rev-parse --short=7 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE h RESULT_VARIABLE rc2 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc1 EQUAL 0 AND rc2 EQUAL 0)
    set(v "v0.0.0-${n}-g${h}")
    if(dirty)
      set(v "${v}-dirty")
    endif()
  else()
    set(v "v0.0.0-0-gunknown")
  endif()
endif()
set(content "namespace morvend { extern const char* const Version; const char* const Version = \"${v}\"; }\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
