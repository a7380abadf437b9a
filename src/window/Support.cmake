# Settings, list functions, the event table and picker, the loop-type images, the About box and the icon.
set(QUILLMAR_PRODUCT_NAME "Квиллмар")
set(QUILLMAR_COMPANY_NAME "Korvenal")
set(_quillmar_tweak "${PROJECT_VERSION_TWEAK}")
if(_quillmar_tweak STREQUAL "")
  set(_quillmar_tweak 0)
endif()
set(QUILLMAR_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${_quillmar_tweak}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/VersionStrings.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/VersionStrings.h @ONLY)

add_library(windowsupport STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/SetupUnit.h ${CMAKE_CURRENT_SOURCE_DIR}/SetupUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ContentsLengthBox.h ${CMAKE_CURRENT_SOURCE_DIR}/ContentsLengthBox.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ComboboxEvent.h ${CMAKE_CURRENT_SOURCE_DIR}/ComboboxEvent.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LoopTypeImages.h ${CMAKE_CURRENT_SOURCE_DIR}/LoopTypeImages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/VersionInfo.h ${CMAKE_CURRENT_SOURCE_DIR}/VersionInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AboutUnit.h ${CMAKE_CURRENT_SOURCE_DIR}/AboutUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ProgramIcon.h ${CMAKE_CURRENT_SOURCE_DIR}/ProgramIcon.cpp)
target_include_directories(windowsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(windowsupport PUBLIC model Qt6::Widgets)
