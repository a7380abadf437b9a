# Tests of the settings, list functions, event picker, loop-type images and the About box.
if(TARGET windowsupport)
  add_executable(winsupport_tests
    ${CMAKE_CURRENT_LIST_DIR}/GuiTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SetupUnitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComboboxEventTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContentsLengthBoxTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopTypeImagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AboutUnitTest.cpp)
  target_link_libraries(winsupport_tests PRIVATE windowsupport Qt6::Widgets Qt6::Test GTest::gtest)
  gtest_discover_tests(winsupport_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
