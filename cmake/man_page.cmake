# Writes OUTPUT, the man page of SIM, with help2man from its --help and
# --version, and a section for each command from that command's --help.
get_filename_component(directory ${OUTPUT} DIRECTORY)
set(include_file ${directory}/vistrel-sim.h2m)
set(sections "")
foreach(command run test decode)
  execute_process(COMMAND ${SIM} ${command} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "${SIM}" "vistrel-sim" help "${help}")
  string(REPLACE "\\" "\\\\" help "${help}")
  string(TOUPPER ${command} title)
  string(APPEND sections "[COMMAND ${title}]\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${include_file} "${sections}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section 1
                        --name "the Vistrel display module on an emulated board" --include ${include_file}
                        --output ${OUTPUT} ${SIM}
                COMMAND_ERROR_IS_FATAL ANY)
