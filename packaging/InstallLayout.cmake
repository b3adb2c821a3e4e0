# The installed layout. The program finds its settings file, its Data folder, its exchange logs and
# its report templates beside its own executable, so these share one folder, SCALES_INSTALL_APPDIR
# under the prefix; bin/ holds a symbolic link to the executable (the program resolves its real
# path), the menu entry, the icon and the AppStream metainfo go to share/.
#
#   <prefix>/lib/scales/scales, SumReport.fr3, DetReport.fr3   (and, made on site: scales.ini, Data/)
#   <prefix>/bin/scales -> ../lib/scales/scales
#   <prefix>/bin/scales-empty-tables, scales-import-data, scales-demo-data, scale-sim
#   <prefix>/share/applications/scales.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/scales.svg
#   <prefix>/share/metainfo/scales.metainfo.xml
#
# Installed under /usr (the Debian package), the folder beside the program is read-only system
# space, so the files the program writes there are links to where variable files belong:
#
#   /usr/lib/scales/Data              -> /var/lib/scales/Data
#   /usr/lib/scales/scales.ini        -> /etc/scales/scales.ini
#   /usr/lib/scales/scales_COMOut.log -> /var/log/scales/scales_COMOut.log   (and scales_COMIn.log)
#
# The package's maintainer scripts make the targets (packaging/debian/).
include(GNUInstallDirs)

set(SCALES_INSTALL_APPDIR "lib/scales" CACHE STRING
    "Folder, relative to the install prefix, that holds the program, its templates, scales.ini and Data")

# Where the links of a /usr installation point.
set(SCALES_SYSTEM_PREFIX "/usr")
set(SCALES_DATA_DIR "/var/lib/scales/Data")
set(SCALES_SETTINGS_DIR "/etc/scales")
set(SCALES_LOG_DIR "/var/log/scales")
# The system group whose members write the data, the settings and the logs.
set(SCALES_GROUP "scales")

# scales_install_program(<target>): installs the program into SCALES_INSTALL_APPDIR with its link
# in bin/, its menu entry, its icon and its metainfo, and under /usr the links of its variable files.
function(scales_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${SCALES_INSTALL_APPDIR})

    set(packaging ${CMAKE_SOURCE_DIR}/packaging)
    install(FILES ${packaging}/scales.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${packaging}/scales.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The links and the menu entry name absolute paths under the prefix given at install time
    # (cmake --install --prefix, or /usr for the package), so install-time code writes them. Off
    # /usr the menu entry names the program and its icon by full path: a prefix such as
    # /opt/scales is on no search path.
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
        if(NOT prefix STREQUAL \"${SCALES_SYSTEM_PREFIX}\")
            string(REPLACE \"Exec=scales\" \"Exec=\${prefix}/${SCALES_INSTALL_APPDIR}/${name}\" entry \"\${entry}\")
            string(REPLACE \"Icon=scales\"
                   \"Icon=\${prefix}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/scales.svg\" entry \"\${entry}\")
        endif()
        file(WRITE \"\${entry_file}\" \"\${entry}\")

        if(prefix STREQUAL \"${SCALES_SYSTEM_PREFIX}\")
            set(app \"\${root}/${SCALES_INSTALL_APPDIR}\")
            foreach(pair \"Data=${SCALES_DATA_DIR}\"
                         \"scales.ini=${SCALES_SETTINGS_DIR}/scales.ini\"
                         \"scales_COMOut.log=${SCALES_LOG_DIR}/scales_COMOut.log\"
                         \"scales_COMIn.log=${SCALES_LOG_DIR}/scales_COMIn.log\")
                string(REPLACE \"=\" \";\" pair \"\${pair}\")
                list(GET pair 0 file)
                list(GET pair 1 target)
                message(STATUS \"Installing: \${app}/\${file} -> \${target}\")
                file(CREATE_LINK \"\${target}\" \"\${app}/\${file}\" SYMBOLIC)
            endforeach()
        endif()
    ")
endfunction()
