# The Win32 + WebView2 shell, included from the shell's CMakeLists (so its folder is the
# shell layer's). The SDK comes from cmake/WebView2.cmake.

set(win32_bridge_page_js ${CMAKE_CURRENT_SOURCE_DIR}/win32/bridge_page.js)
file(READ ${win32_bridge_page_js} WIN32_BRIDGE_PAGE_JS)
# The one origin the pages are served from; the script answers nowhere else.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/bridge/navigation.hpp origin_line
     REGEX "kVirtualHostOrigin = \"[^\"]+\"")
string(REGEX MATCH "\"([^\"]+)\"" _ "${origin_line}")
string(REPLACE "@VIDLARK_PAGE_ORIGIN@" "${CMAKE_MATCH_1}" WIN32_BRIDGE_PAGE_JS "${WIN32_BRIDGE_PAGE_JS}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${win32_bridge_page_js}
             ${PROJECT_SOURCE_DIR}/src/bridge/navigation.hpp)
configure_file(win32/bridge_script.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/shell/win32/bridge_script.hpp @ONLY)

vidlark_layer(NAME shell
              SOURCES win32/shell.cpp win32/page_view.cpp win32/single_instance.cpp
                      win32/folder_dialog.cpp win32/loader.cpp win32/clipboard.cpp
                      win32/notification.cpp win32/close_question.cpp win32/process_failure.cpp
                      win32/start_failure.cpp win32/message_box.cpp win32/tray_icon.cpp
              PUBLIC vidlark_shell_core vidlark_bridge vidlark_commands vidlark_config vidlark_util
              PRIVATE vidlark_platform)
target_include_directories(vidlark_shell PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
# The SDK's headers, and MinGW's spelling of one they include, as system headers; the DLL is
# linked into the executable alone (win32/loader.cpp is the only caller).
target_include_directories(vidlark_shell SYSTEM PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win32/compat
                           ${VIDLARK_WEBVIEW2_SDK_DIR}/include)
target_link_libraries(vidlark_shell PUBLIC ole32 oleaut32 uuid shell32 shlwapi shcore dwmapi
                      user32 advapi32)

# The icon, rendered from the SVG at every size Windows asks for; 256 px as PNG inside it.
find_program(VIDLARK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VIDLARK_ICOTOOL icotool REQUIRED)
set(icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/desktop/vidlark.svg)
set(icon_file ${CMAKE_CURRENT_BINARY_DIR}/win32/vidlark.ico)
set(icon_pngs)
foreach(size 16 20 24 32 40 48 64 128 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/win32/icon-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/win32
    COMMAND ${VIDLARK_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()
list(POP_BACK icon_pngs icon_256)
add_custom_command(
  OUTPUT ${icon_file}
  COMMAND ${VIDLARK_ICOTOOL} --create --output=${icon_file} ${icon_pngs} --raw=${icon_256}
  DEPENDS ${icon_pngs} ${icon_256}
  COMMENT "Packing vidlark.ico"
  VERBATIM)

set(VIDLARK_APP_IDENTIFIER app.vidlark.desktop)
set(VIDLARK_PRODUCT_NAME Vidlark)
set(VIDLARK_ICON_FILE ${icon_file})
set(VIDLARK_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/win32/vidlark.exe.manifest)
configure_file(win32/vidlark.exe.manifest.in ${VIDLARK_MANIFEST_FILE} @ONLY)
configure_file(win32/vidlark.rc.in ${CMAKE_CURRENT_BINARY_DIR}/win32/vidlark.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/win32/vidlark.rc PROPERTIES
                            OBJECT_DEPENDS "${icon_file};${VIDLARK_MANIFEST_FILE}")

# A GUI program (no console) entered through wWinMain, with WebView2Loader.dll beside it,
# which it loads itself (win32/loader.cpp). Marked as aware of Remote Desktop sessions, so the
# system applies none of its compatibility changes for programs that are not.
add_executable(vidlark WIN32 ${PROJECT_SOURCE_DIR}/src/app/main_windows.cpp
                             ${CMAKE_CURRENT_BINARY_DIR}/win32/vidlark.rc)
target_link_libraries(vidlark PRIVATE vidlark_shell vidlark_ui_assets vidlark_platform)
target_link_options(vidlark PRIVATE -municode -Wl,--tsaware)
add_custom_command(TARGET vidlark POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VIDLARK_WEBVIEW2_LOADER_DLL}
                           $<TARGET_FILE_DIR:vidlark>
                   VERBATIM)
set(VIDLARK_WIN32_SHELL_BUILT TRUE CACHE INTERNAL "")
