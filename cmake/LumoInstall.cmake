# What `cmake --install` puts where. The programs find the project's shared libraries in a folder
# of their own below the library folder, through a run path relative to the program, so that an
# install under any prefix (~/.local, /usr, a package's staging root) runs as it lies.
include(GNUInstallDirs)
set(LUMO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/lumoshelf)
find_program(LUMO_HELP2MAN help2man REQUIRED)
find_program(LUMO_GZIP gzip REQUIRED)

# lumo_install_program(target DESCRIPTION text): the program, and its manual page made from its
# --help and --version.
function(lumo_install_program target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${LUMO_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${LUMO_HELP2MAN} --no-info --name=${ARG_DESCRIPTION} --output=${target}.1
            $<TARGET_FILE:${target}>
    COMMAND ${LUMO_GZIP} -9nf ${target}.1
    DEPENDS ${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Making the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# lumo_install_library(target): a shared library of the project, beside the others.
function(lumo_install_library target)
  install(TARGETS ${target} LIBRARY DESTINATION ${LUMO_INSTALL_LIBDIR} NAMELINK_SKIP)
endfunction()
