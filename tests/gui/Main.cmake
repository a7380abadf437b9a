# The main window on the offscreen platform, and the screenshot tool.
if(TARGET window)
  add_executable(window_tests GuiTestMain.cpp WindowFixture.h StartupTest.cpp PagesTest.cpp RulesTest.cpp LinkTest.cpp)
  target_sources(window_tests PRIVATE GridTest.cpp)
  target_link_libraries(window_tests PRIVATE window panelsim Qt6::Test GTest::gtest)
  target_sources(window_tests PRIVATE FilesTest.cpp IntegrationTest.cpp)
  gtest_discover_tests(window_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS gui TIMEOUT 180 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

  add_executable(window_shots WindowShots.cpp)
  target_link_libraries(window_shots PRIVATE window Qt6::Test)
endif()
