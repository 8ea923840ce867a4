# Every folder is one target whose sources are the folder's .cpp files.
function(qor_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# qor_library(name [EXCLUDE file...] [LINKS target...]): a static library of
# the calling folder's sources.
function(qor_library name)
  cmake_parse_arguments(arg "" "" "EXCLUDE;LINKS" ${ARGN})
  qor_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC platform_seam ${arg_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE platform_seam ${arg_LINKS})
  endif()
endfunction()
