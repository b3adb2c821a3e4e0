# The installed layout. The program finds its settings file, its Data folder and its report
# templates beside its own executable, so these share one folder, SCALES_INSTALL_APPDIR under the
# prefix; bin/ holds a symbolic link to the executable (the program resolves its real path), the
# menu entry and the icon go to share/.
#
#   <prefix>/lib/scales/scales, SumReport.fr3, DetReport.fr3   (and, made on site: scales.ini, Data/)
#   <prefix>/bin/scales -> ../lib/scales/scales
#   <prefix>/bin/scales-empty-tables, <prefix>/bin/scale-sim
#   <prefix>/share/applications/scales.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/scales.svg
include(GNUInstallDirs)

set(SCALES_INSTALL_APPDIR "lib/scales" CACHE STRING
    "Folder, relative to the install prefix, that holds the program, its templates, scales.ini and Data")

# scales_install_program(<target>): installs the program into SCALES_INSTALL_APPDIR with its link
# in bin/, its menu entry and its icon.
function(scales_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${SCALES_INSTALL_APPDIR})

    set(packaging ${CMAKE_SOURCE_DIR}/packaging)
    install(FILES ${packaging}/scales.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    # The link and the menu entry name absolute paths under the prefix given at install time
    # (cmake --install --prefix), so install-time code writes them. The menu entry names the program
    # and its icon by full path: a prefix such as /opt/scales is on no search path.
    file(RELATIVE_PATH link_dir /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SCALES_INSTALL_APPDIR})
    set(name $<TARGET_FILE_NAME:${target}>)
    install(CODE "
        set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
        set(root \"\$ENV{DESTDIR}\${prefix}\")
        set(link \"\${root}/${CMAKE_INSTALL_BINDIR}/${name}\")
        message(STATUS \"Installing: \${link} -> ${link_dir}/${name}\")
        file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK \"${link_dir}/${name}\" \"\${link}\" SYMBOLIC)

        set(entry_file \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/scales.desktop\")
        message(STATUS \"Installing: \${entry_file}\")
        file(READ \"${packaging}/scales.desktop\" entry)
        string(REPLACE \"Exec=scales\" \"Exec=\${prefix}/${SCALES_INSTALL_APPDIR}/${name}\" entry \"\${entry}\")
        string(REPLACE \"Icon=scales\"
               \"Icon=\${prefix}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/scales.svg\" entry \"\${entry}\")
        file(WRITE \"\${entry_file}\" \"\${entry}\")
    ")
endfunction()
