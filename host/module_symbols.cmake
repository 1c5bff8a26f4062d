# Writes the dynamic list of names the station exports for its modules:
# every name in the modules' own dynamic symbol tables, whether they take
# it from the executable or hold a copy of their own (an inline variable, a
# template's static) that must be the executable's one.
#   cmake -DNM=nm -DOUTPUT=FILE "-DMODULES=A.so;B.so" -P module_symbols.cmake
set(names "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D --format=posix ${module}
                  OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${module}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+" rows "${table}")
  foreach(row IN LISTS rows)
    string(STRIP "${row}" name)
    string(REGEX REPLACE "@.*" "" name "${name}")
    if(name)
      list(APPEND names "${name}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  ${name};\n")
endforeach()
string(APPEND text "};\n")
# Written only when it changes, so that an unchanged module relinks nothing.
file(WRITE ${OUTPUT}.new "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
