# Fails when a core file includes a Qt header (<Q...>, <Qt.../...>), or when
# a file includes a layer above its own: arrows point down only,
#   cli -> engine, deletion, shell -> platform;  engine, deletion, localisation,
#   settings, shell -> platform.
# Run with -DROOT=<source dir>.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST) in script mode
set(allowed_platform platform)
set(allowed_engine engine platform)
set(allowed_deletion deletion platform)
set(allowed_localisation localisation platform)
set(allowed_settings settings platform)
set(allowed_shell shell platform)
set(allowed_cli cli engine deletion shell platform)

set(bad "")
foreach(layer platform engine deletion localisation settings shell cli)
  if(layer STREQUAL "shell")
    set(files ${ROOT}/shell/text_forms.h ${ROOT}/shell/text_forms.cpp)
  else()
    file(GLOB files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  endif()
  foreach(f IN LISTS files)
    file(STRINGS "${f}" qt REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
    if(qt)
      list(APPEND bad "${f}: a Qt header in the core: ${qt}")
    endif()
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST allowed_${layer})
        list(APPEND bad "${f}: ${layer} may not include ${included}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Layering broken:\n${bad}")
endif()
