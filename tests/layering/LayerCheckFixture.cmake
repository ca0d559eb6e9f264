# Runs cmake/CheckLayers.cmake on small trees written here and checks its verdicts:
# includes downward and within a layer pass; each one that runs back up fails and is named.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P LayerCheckFixture.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")

function(write_tree root)
  file(WRITE "${root}/platform/Clock.h" "#pragma once\n")
  file(WRITE "${root}/common/Util.h" "#pragma once\n#include \"platform/Clock.h\"\n")
  file(WRITE "${root}/dsp/Deck.h" "#pragma once\n#include \"common/Util.h\"\n#include <vector>\n")
  file(WRITE "${root}/dsp/Deck.cpp" "#include \"dsp/Deck.h\"\n// #include \"app/Main.h\" in a comment\n")
  file(WRITE "${root}/app/Main.h" "#pragma once\n#include \"dsp/Deck.h\"\n#include \"gui/Window.h\"\n")
  file(WRITE "${root}/gui/Window.h" "#pragma once\n")
endfunction()

function(run_check root outResult outText)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${outResult} ${result} PARENT_SCOPE)
  set(${outText} "${out}${err}" PARENT_SCOPE)
endfunction()

# A tree whose includes all run downward or stay in their layer.
write_tree("${WORK}/good")
run_check("${WORK}/good" result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a tree without back-includes was refused:\n${text}")
endif()

# The same tree with a dsp header including the application core.
write_tree("${WORK}/bad")
file(APPEND "${WORK}/bad/dsp/Deck.h" "#include \"app/Main.h\"\n")
run_check("${WORK}/bad" result text)
if(result EQUAL 0)
  message(FATAL_ERROR "an include from dsp into app was accepted")
endif()
if(NOT text MATCHES "dsp/Deck.h \\(layer dsp\\) includes app/Main.h \\(layer app\\)")
  message(FATAL_ERROR "the refusal does not name the include:\n${text}")
endif()
if(text MATCHES "Deck.cpp")
  message(FATAL_ERROR "an include inside a comment was counted:\n${text}")
endif()

# A second back-include is named beside the first.
file(APPEND "${WORK}/bad/common/Util.h" "#include \"dsp/Deck.h\"\n")
run_check("${WORK}/bad" result text)
if(result EQUAL 0 OR NOT text MATCHES "common/Util.h \\(layer common\\) includes dsp/Deck.h"
   OR NOT text MATCHES "dsp/Deck.h \\(layer dsp\\) includes app/Main.h")
  message(FATAL_ERROR "not every back-include was named:\n${text}")
endif()

message(STATUS "layer check verdicts as expected")
