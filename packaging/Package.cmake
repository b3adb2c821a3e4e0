# The Debian package: cpack -G DEB in the build folder writes scales_<version>_amd64.deb. It holds
# the install tree under /usr (packaging/InstallLayout.cmake), stripped, with the debug symbols
# left out; its version is the project's version, the one the About dialog shows. The maintainer
# scripts make the operators' group, the data folder, the settings file and the logs
# (packaging/debian/).
include(${CMAKE_SOURCE_DIR}/packaging/InstallLayout.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scales)
set(CPACK_PACKAGE_VERSION ${CMAKE_PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed e013cdbc maintainers <maintainers@users.noreply.c-seed-e013cdbc.example>")
set(CPACK_PACKAGE_VENDOR "ООО «Пример-Софт»")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counting scale, product catalogue and weighing journal")
set(CPACK_PACKAGE_DESCRIPTION
    "A storeroom program for an electronic piece-counting scale on a serial
port. It keeps a product catalogue, loads the chosen product into the scale,
polls the scale for mass and piece count, writes every final result to a
weighing journal, and reports on the journal on screen and in print. The
interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${SCALES_SYSTEM_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries it links: the postinst's addgroup, and the Qt plug-ins the program loads at
# run time (the SQLite driver; the platform plug-ins xcb and offscreen, and the CUPS print plug-in,
# which come with the GUI and print support libraries).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6gui6, libqt6printsupport6")
# Qt's own dialogs (print preview, file dialog) in Russian; Qt's PostgreSQL driver for a store on a
# server (scales.ini [Database]). The .DBF store needs neither, and no server is ever required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql")

# The maintainer scripts and the changelog name the paths and the version of this build.
set(debian_in ${CMAKE_SOURCE_DIR}/packaging/debian)
set(debian_out ${CMAKE_BINARY_DIR}/packaging/debian)
foreach(script postinst postrm)
    configure_file(${debian_in}/${script}.in ${debian_out}/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_out}/postinst ${debian_out}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${debian_in}/changelog.in ${debian_out}/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${debian_out}/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nf -k ${debian_out}/changelog
                   DEPENDS ${debian_out}/changelog
                   COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${debian_out}/changelog.gz)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

# The manual pages of the program and its tools, compressed as Debian keeps them.
file(GLOB man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/*.1)
set(man_outputs)
foreach(page IN LISTS man_pages)
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${debian_out}/man/${name}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_out}/man
                       COMMAND ${GZIP_PROGRAM} -9n -c ${page} > ${debian_out}/man/${name}.gz
                       DEPENDS ${page}
                       COMMENT "Compressing the manual page ${name}")
    list(APPEND man_outputs ${debian_out}/man/${name}.gz)
endforeach()
add_custom_target(package_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${debian_in}/copyright ${debian_out}/changelog.gz DESTINATION ${doc_dir})

include(CPack)
