# What `cmake --install` puts on a Linux system beside lumatrove-convert (installed by tools/): the
# program, its desktop entry, its icon in the hicolor theme, its AppStream metadata and its manual
# page. The files are named after the application id, which the host gives GTK as the program name,
# so desktops match the running window to its entry.
include(GNUInstallDirs)

set(LUMATROVE_APP_ID com.orvanta.lumatrove)
set(LUMATROVE_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)

install(TARGETS lumatrove RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMATROVE_DESKTOP_DIR}/${LUMATROVE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LUMATROVE_DESKTOP_DIR}/${LUMATROVE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

configure_file(${LUMATROVE_DESKTOP_DIR}/lumatrove.1.in ${CMAKE_BINARY_DIR}/lumatrove.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lumatrove.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The icon: the SVG as the scalable size, and PNGs rendered from it for the fixed sizes that menus
# and docks ask for. Rendered at build time, never committed, so they cannot drift from the SVG.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/assets/icon/lumatrove.svg)
set(icon_theme_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${LUMATROVE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${icon_theme_dir}/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${icon_pngs} COMMENT "Icon sizes rendered from lumatrove.svg")
install(FILES ${icon_svg} DESTINATION ${icon_theme_dir}/scalable/apps RENAME ${LUMATROVE_APP_ID}.svg)
