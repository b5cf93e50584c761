# Each component is included as "<component>/Header.h" through an include root that holds that
# component alone. A target sees only the roots of what it links, so code cannot include a
# component above it: such an include fails to compile.
function(lumo_include_root target component)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${component})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${component} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
