# Lets the tests of a driver run in a copy of their program beside a maker's
# library (see BesideLibrary.h): kalvetor_beside_library(<test target>
# <library file name> <stand-in target>).
function(kalvetor_beside_library test file stand_in)
  target_sources(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/BesideLibrary.cpp)
  add_dependencies(${test} ${stand_in})
  target_link_libraries(${test} PRIVATE ZLIB::ZLIB)
  target_compile_definitions(${test} PRIVATE
    BESIDE_LIBRARY_FILE="${file}"
    BESIDE_LIBRARY_STAND_IN="$<TARGET_FILE:${stand_in}>")
endfunction()
