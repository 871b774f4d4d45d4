# Runs the include checker on a small tree: it passes on includes along the order and fails,
# naming the file and the line, on a planted wrong include.
#   cmake -DCHECKER=<include-order> -DWORK=<folder> -P PlantedInclude.cmake
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/src/foundation/VISA.h" "#pragma once\n#include <string>\n")
file(WRITE "${WORK}/src/server/VISB.cpp" "#include \"server/VISB.h\"\n#include \"foundation/VISA.h\"\n")
file(WRITE "${WORK}/src/app/qt/VISC.cpp" "#include \"app/VISD.h\"\n#include \"webservice/VISE.h\"\n")

execute_process(COMMAND "${CHECKER}" "${WORK}/src" RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "a tree along the order was refused:\n${out}")
endif()

function(expect_refused file line text)
  file(APPEND "${WORK}/src/${file}" "${text}\n")
  execute_process(COMMAND "${CHECKER}" "${WORK}/src" RESULT_VARIABLE code OUTPUT_VARIABLE out)
  if(code EQUAL 0)
    message(FATAL_ERROR "the planted include ${text} in ${file} was not found")
  endif()
  string(FIND "${out}" "${file}:${line}:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the report does not name ${file}:${line}:\n${out}")
  endif()
  file(WRITE "${WORK}/src/${file}" "")
endfunction()

# Upwards, between siblings of one level, and from app into its Qt shell.
expect_refused("server/VISB.cpp" 3 "#include \"jobs/VISDocumentPayloads.h\"")
expect_refused("email/VISF.cpp" 1 "#include \"update/VISG.h\"")
expect_refused("app/VISD.h" 1 "#include \"app/qt/AppDelegate.h\"")
expect_refused("foundation/VISA.h" 3 "#include <json/VISSerializable.h>")
