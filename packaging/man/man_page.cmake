# Writes a program's manual page from its --help and the --help of every command its help lists.
#   cmake -DPROGRAM=... -DCONVERTER=... -DNAME=... -DVERSION=... -DSUMMARY=... "-DSEE_ALSO=a(1);b(1)"
#         -DOUTPUT=name.1.gz -P man_page.cmake
foreach(var PROGRAM CONVERTER NAME VERSION SUMMARY OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "man_page.cmake: ${var} is not set")
    endif()
endforeach()

get_filename_component(work ${OUTPUT} DIRECTORY)
set(work ${work}/${NAME}-help)
file(MAKE_DIRECTORY ${work})

function(help_of out_file)
    execute_process(COMMAND ${PROGRAM} ${ARGN} --help
        OUTPUT_FILE ${out_file} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${status}): ${errors}")
    endif()
endfunction()

help_of(${work}/help.txt)
execute_process(COMMAND ${CONVERTER} --list-commands ${work}/help.txt
    OUTPUT_VARIABLE commands RESULT_VARIABLE status COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" commands "${commands}")

set(helps ${work}/help.txt)
foreach(command IN LISTS commands)
    if(command STREQUAL "")
        continue()
    endif()
    string(REPLACE " " "-" file_name "${command}")
    string(REPLACE " " ";" words "${command}")
    help_of(${work}/${file_name}.txt ${words})
    list(APPEND helps "${command}=${work}/${file_name}.txt")
endforeach()

set(see_also_args)
foreach(page IN LISTS SEE_ALSO)
    list(APPEND see_also_args --see-also ${page})
endforeach()

string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
execute_process(COMMAND ${CONVERTER} --out ${page} --name ${NAME} --version ${VERSION}
                        --summary ${SUMMARY} ${see_also_args} ${helps}
    COMMAND_ERROR_IS_FATAL ANY)
# -n: no name or time stamp in the header, so every build gives the same bytes.
execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
