# The SMS list and GPRS settings windows; they need only the model and the block codecs.
add_library(gsmwindows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SmsWindow.h ${CMAKE_CURRENT_LIST_DIR}/SmsWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GprsWindow.h ${CMAKE_CURRENT_LIST_DIR}/GprsWindow.cpp)
target_include_directories(gsmwindows PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(gsmwindows PUBLIC gsmcore model platformwidgets Qt6::Widgets)
