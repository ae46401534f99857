# What a user installs besides the binary: shell completions and the manual
# page, both generated from what the program itself says, and the package.

add_executable(gen_completions tools/gen_completions.cpp tools/usage_grammar.cpp)
add_executable(md2man tools/md2man.cpp)
# Tools of the build, not the program: the sanitizer build compiles them plain.
set_target_properties(gen_completions md2man PROPERTIES MORVEND_PLAIN ON)

set(COMPLETIONS ${CMAKE_BINARY_DIR}/completions)
add_custom_command(
  OUTPUT ${COMPLETIONS}/morvend.bash ${COMPLETIONS}/_morvend ${COMPLETIONS}/morvend.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${COMPLETIONS}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/collect_usage.sh $<TARGET_FILE:morvend> ${CMAKE_BINARY_DIR}/usage-texts.txt
  COMMAND gen_completions ${CMAKE_BINARY_DIR}/usage-texts.txt ${COMPLETIONS}
          ${CMAKE_SOURCE_DIR}/docs/morvend-cli.md
  DEPENDS morvend gen_completions ${CMAKE_SOURCE_DIR}/tools/collect_usage.sh
          ${CMAKE_SOURCE_DIR}/docs/morvend-cli.md
  COMMENT "Generating shell completions from the usage texts")

set(MANPAGE ${CMAKE_BINARY_DIR}/man/morvend.1)
add_custom_command(
  OUTPUT ${MANPAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DMORVEND=$<TARGET_FILE:morvend> -DMD2MAN=$<TARGET_FILE:md2man>
          -DMANUAL=${CMAKE_SOURCE_DIR}/docs/morvend-cli.md -DOUT=${MANPAGE}
          -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  DEPENDS morvend md2man ${CMAKE_SOURCE_DIR}/docs/morvend-cli.md ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  COMMENT "Generating the manual page")

add_custom_target(user_files ALL DEPENDS ${COMPLETIONS}/morvend.bash ${MANPAGE})

include(GNUInstallDirs)
# `cmake --install` strips the binary as the package does, unless told not to:
# its debug information stays in the build folder for gdb.
option(MORVEND_INSTALL_STRIP "Strip the binary that cmake --install installs" ON)
if(MORVEND_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS morvend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Manual pages are installed compressed, as Debian's policy asks.
add_custom_command(
  OUTPUT ${MANPAGE}.gz
  COMMAND gzip -9nkf ${MANPAGE}
  DEPENDS ${MANPAGE}
  COMMENT "Compressing the manual page")
add_custom_target(manpage_gz ALL DEPENDS ${MANPAGE}.gz)
install(FILES ${MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${COMPLETIONS}/morvend.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME morvend)
install(FILES ${COMPLETIONS}/_morvend DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${COMPLETIONS}/morvend.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The package version from the release tag: v0.2.0-326-gf7b24cb becomes
# 0.2.0+326.gf7b24cb; without a tag 0.0.0+N.gHASH.
execute_process(COMMAND git describe --tags --long --match "v*" WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE described RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(rc EQUAL 0 AND described MATCHES "^v([0-9.]+)-([0-9]+)-(g[0-9a-f]+)$")
  set(pkg_version "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
else()
  execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE n OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git rev-parse --short=7 HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE h OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(pkg_version "0.0.0+${n}.g${h}")
endif()

# The package's changelog and copyright notice, where Debian's checker looks.
set(pkg_maintainer "morvend developers <dev@morvend.dev>")
execute_process(COMMAND git log -1 --format=%h WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE pkg_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git log -1 --format=%aD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE pkg_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT pkg_date)
  string(TIMESTAMP pkg_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(PKG_DOC ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${PKG_DOC}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PKG_DOC}/changelog.gz
  COMMAND gzip -9nkf ${PKG_DOC}/changelog
  DEPENDS ${PKG_DOC}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${PKG_DOC}/changelog.gz)
install(FILES ${PKG_DOC}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvend)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvend)
set(CPACK_PACKAGE_VERSION ${pkg_version})
set(CPACK_PACKAGE_CONTACT ${pkg_maintainer})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client of the morvend build-test-release pipeline and VM test lab")
set(CPACK_PACKAGE_DESCRIPTION "\
morvend starts runs of a project's pipeline on the morvend portal, waits for
them with exit codes that say passed, failed or partial, reads a short digest
of a failure, searches output, compares runs and downloads evidence. It also
administers projects, organisations and the VM test lab, serves the runner
script inside a run (steps, checks, benchmarks, evidence, a cache, VM
control) and speaks the Model Context Protocol for AI agents (morvend mcp).
The manual is built in: morvend help <command words>.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};morvend;Unspecified;/")
include(CPack)
