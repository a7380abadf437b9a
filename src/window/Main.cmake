# The main window and the program; needs the window support library and the link.
if(TARGET windowsupport AND TARGET link)
  add_library(window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/UnitMain.h
    ${CMAKE_CURRENT_LIST_DIR}/UnitMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitMainPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitMainRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitMainTx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitMainGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitMainLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridCells.h
    ${CMAKE_CURRENT_LIST_DIR}/MsgBox.h
    ${CMAKE_CURRENT_LIST_DIR}/MsgBox.cpp)
  target_include_directories(window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_sources(window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/UnitMainFiles.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/UnitMainUpdate.cpp)
  target_link_libraries(window PUBLIC windowsupport link files gsmwindows gsmcore platform platformwidgets model
                        Qt6::Widgets Qt6::SerialPort)

  add_executable(quillmar ${CMAKE_CURRENT_LIST_DIR}/Quillmar.cpp)
  target_link_libraries(quillmar PRIVATE window)
endif()
