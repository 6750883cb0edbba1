# What a system installation adds around the two programs, and the Debian package made of it
# (`make package`): the desktop entry, the icons, the AppStream metainfo and the template of
# the login autostart entry. The models and clips are inside the executables.

set(TRELLAN_APP_ID app.trellan.Trellan)
set(TRELLAN_HOMEPAGE_URL "https://trellan.app" CACHE STRING "The product's home page")
# The metainfo's release date; SOURCE_DATE_EPOCH, when set, makes it reproducible.
string(TIMESTAMP _trellan_today "%Y-%m-%d" UTC)
set(TRELLAN_RELEASE_DATE "${_trellan_today}" CACHE STRING "Release date in the metainfo")

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
configure_file(${_packaging}/${TRELLAN_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${TRELLAN_APP_ID}.metainfo.xml @ONLY)

install(FILES ${_packaging}/${TRELLAN_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TRELLAN_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)
# The settings screen's "Start Trellan when I log in" copies this into ~/.config/autostart.
install(FILES ${_packaging}/autostart/${TRELLAN_APP_ID}.desktop
        DESTINATION share/trellan/autostart)

# The hicolor theme: the mark as SVG, and PNGs drawn from it at the usual sizes.
install(FILES ${_packaging}/${TRELLAN_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing (Debian package librsvg2-bin): run scripts/bootstrap")
endif()
set(_icons)
foreach(size 16 22 24 32 48 64 128 256)
  set(_png ${PROJECT_BINARY_DIR}/packaging/icons/${size}/${TRELLAN_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_packaging}/${TRELLAN_APP_ID}.svg
    DEPENDS ${_packaging}/${TRELLAN_APP_ID}.svg
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(trellan_icons ALL DEPENDS ${_icons})

# The Debian package: trellan_<version>_<arch>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trellan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Trellan)
set(CPACK_PACKAGE_CONTACT "Trellan <${TRELLAN_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop posture coach")
set(CPACK_PACKAGE_DESCRIPTION
    "Trellan watches you through the webcam, finds your body and face landmarks on your own\n"
    "machine and nudges you when your posture stays poor. Nothing leaves your computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRELLAN_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: the QML modules the screens import and the platform plugins
# (xcb for X11 and XWayland, wayland for Wayland desktops) are loaded at run time, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, qml6-module-qtquick, qml6-module-qtquick-window, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-templates, \
qml6-module-qtquick-controls, qml6-module-qtqml-workerscript, qml6-module-qtqml, \
qml6-module-qtqml-models, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel")
include(CPack)
