# cmake -DNM=nm -DRUNTIME=libstdc++.so -DMODULES="a.so|b.so" -DOUTPUT=FILE -P runtime_exports.cmake
# writes FILE, the linker's options (one a line) that make a program linked
# with the C++ runtime inside hold and export every symbol of the runtime
# that the modules call: each module, linked without a runtime of its own,
# finds those in the program. The linker stops with an error when the
# runtime's archive lacks one.
string(REPLACE "|" ";" MODULES "${MODULES}")

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${RUNTIME}
  OUTPUT_VARIABLE runtime RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not list the symbols of ${RUNTIME}")
endif()
# One name a line, without its version, between line ends.
string(REGEX REPLACE "(@[^ \n]*)? [^\n]*" "" runtime "${runtime}")
set(runtime "\n${runtime}\n")

set(symbols "")
foreach(module ${MODULES})
  execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${module}
    OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not list the symbols of ${module}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${undefined}")
  foreach(line ${lines})
    if(line MATCHES "^([^ @]+)")
      string(FIND "${runtime}" "\n${CMAKE_MATCH_1}\n" at)
      if(at GREATER_EQUAL 0)
        list(APPEND symbols ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)

set(options "")
foreach(symbol ${symbols})
  string(APPEND options "--require-defined=${symbol}\n--export-dynamic-symbol=${symbol}\n")
endforeach()
file(WRITE ${OUTPUT} "${options}")
