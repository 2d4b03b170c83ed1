# What a user gets: the program folder (<prefix>/lib/zelvora) with every program,
# library and file the suite looks for beside the main program, a command on the
# path and a desktop entry; `cpack -G DEB` makes the Debian package of it.
#
#   cmake --install build --prefix <folder>      the installation in <folder>
#   cpack --config build/CPackConfig.cmake -G DEB -B build/package
#
# Settings and companies are not installed: each user's first start lays them out
# in the user's data folder (~/.local/share/zelvora) from the template company Az0.
set(ZEL_INSTALL_DIR "lib/zelvora" CACHE STRING "program folder, relative to the installation prefix")
set(ZEL_INSTALL_COMPONENT zelvora)

# Everything the installation holds, built by one target (scripts/run builds only this).
add_custom_target(zel_installazione)
add_dependencies(zel_installazione zelvora ZelSvcU zel_windowhost_bin zel_sign_bin zel_pdfconv_bin zel_eshop_bin
                 ZelBackup ZelAdmin ZelSvc wkhtmltox zel_serial_driver zel_az0)

# The programs and libraries, under the names the suite starts and loads them by.
install(TARGETS zelvora ZelSvcU zel_windowhost_bin zel_sign_bin zel_pdfconv_bin zel_eshop_bin ZelBackup ZelAdmin
        RUNTIME DESTINATION ${ZEL_INSTALL_DIR} COMPONENT ${ZEL_INSTALL_COMPONENT})
install(TARGETS ZelSvc wkhtmltox zel_serial_driver
        LIBRARY DESTINATION ${ZEL_INSTALL_DIR} COMPONENT ${ZEL_INSTALL_COMPONENT}
        NAMELINK_SKIP)
# The second name of the cash-register driver (one driver, two names).
install(FILES "$<TARGET_FILE_DIR:zel_serial_driver>/W32SLS1.DLL"
        DESTINATION ${ZEL_INSTALL_DIR} COMPONENT ${ZEL_INSTALL_COMPONENT})

# The upgrade ladder's instruction file and the template company every new company copies.
install(FILES "${ZEL_AGGDB_FILE}" DESTINATION ${ZEL_INSTALL_DIR} COMPONENT ${ZEL_INSTALL_COMPONENT})
install(DIRECTORY "${ZEL_AZ0_DIR}/" DESTINATION ${ZEL_INSTALL_DIR}/Az0 COMPONENT ${ZEL_INSTALL_COMPONENT})

# Res: pictures, the schema catalogue; ExtDb: the register panel's command catalogue;
# Report: the shipped templates.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/Res/" DESTINATION ${ZEL_INSTALL_DIR}/Res
        COMPONENT ${ZEL_INSTALL_COMPONENT})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/ExtDb/" DESTINATION ${ZEL_INSTALL_DIR}/ExtDb
        COMPONENT ${ZEL_INSTALL_COMPONENT})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/Report/" DESTINATION ${ZEL_INSTALL_DIR}/Report
        COMPONENT ${ZEL_INSTALL_COMPONENT} PATTERN "README.md" EXCLUDE)

# The command on the path and the desktop entry.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK \"../${ZEL_INSTALL_DIR}/zelvora\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/zelvora\" SYMBOLIC)"
  COMPONENT ${ZEL_INSTALL_COMPONENT})
install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/zelvora.desktop" DESTINATION share/applications
        COMPONENT ${ZEL_INSTALL_COMPONENT})
install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/zelvora.png" DESTINATION share/icons/hicolor/64x64/apps
        COMPONENT ${ZEL_INSTALL_COMPONENT})

# The polkit actions of the programs pkexec starts as root (the setup tool, the
# signing program), naming them by their installed paths; polkit reads
# /usr/share/polkit-1/actions, which the Debian package's /usr prefix gives.
set(ZEL_POLKIT_IN "${PROJECT_SOURCE_DIR}/data/polkit/it.zelvora.policy.in")
set(ZEL_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}/${ZEL_INSTALL_DIR}")
configure_file("${ZEL_POLKIT_IN}" "${CMAKE_BINARY_DIR}/packaging/polkit/it.zelvora.policy" @ONLY)
install(CODE "set(ZEL_PROGRAM_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${ZEL_INSTALL_DIR}\")
  configure_file(\"${ZEL_POLKIT_IN}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions/it.zelvora.policy\" @ONLY)"
  COMPONENT ${ZEL_INSTALL_COMPONENT})

# ---- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zelvora <assistenza@zelvora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gestionale per piccole e medie imprese: anagrafiche, documenti, contabilità, fatture elettroniche")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link come from dpkg-shlibdeps; the programs and
# plug-ins the suite starts or loads at run time are named here: the embedded
# database engine, the HTML-to-PDF program, the print queue client, the X
# platform plug-in of Qt, the system's opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, wkhtmltopdf, cups-client, qt6-qpa-plugins, xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, iputils-ping, pkexec, avahi-utils, smbclient, smbnetfs, fuse3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, gnome-disk-utility, printer-driver-cups-pdf")
set(CPACK_STRIP_FILES ON)
include(CPack)
