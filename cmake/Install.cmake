# `cmake --install build --prefix DIR` and the Debian package (cpack in build/).
#
# DIR/lib/larkspire is the install folder the programs expect: the three programs, Interface.xml,
# fonts/ and module/. The desktop entries start the programs with it as their working folder, so
# the current-folder default finds it; the manager records it as InstallDir at its first start.
include(GNUInstallDirs)

# A private program folder, as Debian keeps them (/usr/lib/<package>), on every architecture.
set(LKS_INSTALL_DIR lib/larkspire)
set(LKS_PACKAGE_NAME larkspire-pc)

set(_lks_programs)
foreach(t larkspire_viewer larkspire_reader lks_uninstall)
  if(TARGET ${t})
    list(APPEND _lks_programs ${t})
  endif()
endforeach()
install(TARGETS ${_lks_programs} RUNTIME DESTINATION ${LKS_INSTALL_DIR})

# The interface table the programs start with: the store simulator's on its default port (the
# store's own servers are outside this project; the update check replaces the table).
if(TARGET store-sim)
  set(_lks_interface ${CMAKE_BINARY_DIR}/install-data/Interface.xml)
  add_custom_command(
    OUTPUT ${_lks_interface}
    COMMAND ${CMAKE_COMMAND} -E env ${LKS_SANITIZER_ENV}
            $<TARGET_FILE:store-sim> --port 18080 --interface-only ${_lks_interface}
    DEPENDS store-sim
    COMMENT "Writing the installed Interface.xml"
    VERBATIM)
  add_custom_target(lks_install_interface ALL DEPENDS ${_lks_interface})
  install(FILES ${_lks_interface} DESTINATION ${LKS_INSTALL_DIR})
endif()

# What the reader reads beside it, whatever the build put there.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fonts ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/module
        DESTINATION ${LKS_INSTALL_DIR} OPTIONAL)

# Desktop menu: entries and icons. The paths in the entries are only known at install time
# (the prefix may be given then), so the entries are written then.
set(_lks_desktop_in)
foreach(program viewer reader)
  if(TARGET larkspire_${program} AND TARGET lks_${program}_res)
    # Painted with the program's artwork at build time (64 x 64).
    install(FILES ${CMAKE_BINARY_DIR}/${program}/res/artwork/${program}/icon/128.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
            RENAME larkspire-pc-${program}.png)
    list(APPEND _lks_desktop_in ${CMAKE_SOURCE_DIR}/cmake/package/larkspire-pc-${program}.desktop.in)
  endif()
endforeach()
install(CODE "
  set(_folder \"\${CMAKE_INSTALL_PREFIX}/${LKS_INSTALL_DIR}\")
  foreach(_in ${_lks_desktop_in})
    get_filename_component(_name \"\${_in}\" NAME_WLE)
    set(LKS_INSTALL_FOLDER \"\${_folder}\")
    configure_file(\"\${_in}\" \"${CMAKE_BINARY_DIR}/install-data/\${_name}\" @ONLY)
    file(INSTALL \"${CMAKE_BINARY_DIR}/install-data/\${_name}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  endforeach()
")
# The manager's command on the PATH: it starts the program in the install folder, as the menu
# entry does.
if(TARGET larkspire_viewer)
  install(CODE "
    set(LKS_INSTALL_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${LKS_INSTALL_DIR}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/cmake/package/larkspire-pc.in\"
                   \"${CMAKE_BINARY_DIR}/install-data/larkspire-pc\" @ONLY)
    file(INSTALL \"${CMAKE_BINARY_DIR}/install-data/larkspire-pc\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  ")
endif()

# The package's copyright (Debian's machine-readable format: our licence and every part bundled
# or linked statically) and its changelog, compressed as Debian keeps them.
set(_lks_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${LKS_PACKAGE_NAME})
set(_lks_changelog ${CMAKE_BINARY_DIR}/install-data/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${_lks_changelog}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/cmake/package/changelog > ${_lks_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/package/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(lks_package_doc ALL DEPENDS ${_lks_changelog})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/package/copyright ${_lks_changelog}
        DESTINATION ${_lks_doc_dir})

# The Debian package: the same install rules; its removal runs the uninstall tool first.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LKS_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Larkspire")
set(CPACK_PACKAGE_VERSION 1.2.5)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Larkspire PC: the Tessaly e-book store's library manager and reader")
set(CPACK_PACKAGE_CONTACT "Larkspire PC developers <larkspire-pc@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum, libcurl4, libzip4")  # loaded when first needed
set(CPACK_DEBIAN_PACKAGE_LICENSE "AGPL-3.0-or-later")
set(LKS_PACKAGE_INSTALL_FOLDER ${CPACK_PACKAGING_INSTALL_PREFIX}/${LKS_INSTALL_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/prerm.in ${CMAKE_BINARY_DIR}/install-data/deb/prerm
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/install-data/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)

# What scripts/run.sh builds: the programs the demo runs, the store simulator and its catalogue,
# and what the install adds to them, so `cmake --install` and cpack work after it (scripts/test.sh
# builds everything).
add_custom_target(lks_run)
foreach(t ${_lks_programs} store-sim storesim_catalogue lks_install_interface lks_package_doc)
  if(TARGET ${t})
    add_dependencies(lks_run ${t})
  endif()
endforeach()

if(LKS_BUILD_TESTS AND TARGET larkspire_viewer AND TARGET larkspire_reader AND TARGET lks_uninstall)
  add_test(NAME install.layout
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-check
            -P ${CMAKE_SOURCE_DIR}/cmake/package/CheckInstall.cmake)
  set_tests_properties(install.layout PROPERTIES LABELS uninstall TIMEOUT 120)
  # The removal script must at least be valid shell.
  add_test(NAME install.prerm COMMAND sh -n ${CMAKE_BINARY_DIR}/install-data/deb/prerm)
  set_tests_properties(install.prerm PROPERTIES LABELS uninstall)
endif()
