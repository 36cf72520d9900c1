# Fails when a core file includes a Qt header (<Q...>, <Qt.../...>). Run with -DROOT=<source dir>.
file(GLOB_RECURSE files
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp
  ${ROOT}/deletion/*.h ${ROOT}/deletion/*.cpp ${ROOT}/localisation/*.h ${ROOT}/localisation/*.cpp
  ${ROOT}/settings/*.h ${ROOT}/settings/*.cpp ${ROOT}/shell/functions.h ${ROOT}/shell/functions.cpp)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
  if(lines)
    list(APPEND bad "${f}: ${lines}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "The core must not include Qt headers:\n${bad}")
endif()
