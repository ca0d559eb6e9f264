# Refuses an #include that runs back up the layers of src/: a folder may include
# its own headers and those of the folders below it, never one above it.
#
#   cmake -DSOURCE_DIR=<folder holding the layer folders> -P CheckLayers.cmake
#
# Fails with one line per offending include.
cmake_minimum_required(VERSION 3.25)

# Lowest first.
set(QZ_LAYERS platform common mpvt codecs tags dsp soundio opengl_directx gui controllers app)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is not set")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(problems "")
list(LENGTH QZ_LAYERS layerCount)
foreach(layer IN LISTS QZ_LAYERS)
  list(FIND QZ_LAYERS ${layer} rank)
  file(GLOB files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp"
                  "${SOURCE_DIR}/${layer}/*.c" "${SOURCE_DIR}/${layer}/*.inc")
  foreach(path IN LISTS files)
    file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z_]+/")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${include}")
      string(REGEX REPLACE "/.*$" "" folder "${header}")
      list(FIND QZ_LAYERS ${folder} folderRank)
      if(folderRank GREATER rank)
        list(APPEND problems "  ${relative} (layer ${layer}) includes ${header} (layer ${folder})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Includes that run back up the layers (${QZ_LAYERS}, lowest first):\n"
                      "${text}\n"
                      "A lower layer reaches a higher one through a hook object in the lower layer.")
endif()
