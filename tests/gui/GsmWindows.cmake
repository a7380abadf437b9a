# The SMS list and GPRS settings windows on the offscreen platform.
if(TARGET gsmwindows)
  add_executable(gsmwindows_tests
    ${CMAKE_CURRENT_LIST_DIR}/GuiTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GsmWindowsTest.cpp)
  target_link_libraries(gsmwindows_tests PRIVATE gsmwindows windowsupport Qt6::Widgets Qt6::Test GTest::gtest)
  gtest_discover_tests(gsmwindows_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
