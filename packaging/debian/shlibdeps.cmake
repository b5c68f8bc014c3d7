# Run by CPack after it has staged the package's files (CPACK_PRE_BUILD_SCRIPTS): adds the
# libraries the programs link to the package's Depends, as dpkg-shlibdeps finds them.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS does the same, but it may also write postinst and
# postrm scripts that call ldconfig; the package carries no library of its own, so ldconfig has
# nothing to do, and Debian forbids the call (lintian: maintscript-calls-ldconfig).
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB binaries "${stage}/usr/bin/*")
if(NOT binaries)
    message(FATAL_ERROR "shlibdeps.cmake: nothing staged in ${stage}")
endif()
find_program(SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants to run in a source package's folder.
file(MAKE_DIRECTORY "${stage}/debian")
file(WRITE "${stage}/debian/control" "")
execute_process(COMMAND ${SHLIBDEPS} -O ${binaries}
    WORKING_DIRECTORY "${stage}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${stage}/debian")
if(NOT status EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${status}): ${errors}${output}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
