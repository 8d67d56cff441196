# tessaline_embed_text(<target> <file> <C++ name>): the target's sources may include
# "embedded/<file's name, dots as underscores>.hpp", which the build writes from the file
# (cmake/embed-text.cmake) and which holds its text as `inline constexpr char <name>[]`.
function(tessaline_embed_text target file name)
  get_filename_component(source ${file} ABSOLUTE)
  get_filename_component(base ${file} NAME)
  string(REPLACE "." "_" stem ${base})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.hpp)
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DSHOWN=${shown} -DNAME=${name}
            -DOUTPUT=${header} -P ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
    COMMENT "Embedding ${shown}")
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
