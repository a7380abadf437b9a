# Block codecs of the GSM part: destinations (block 2), GPRS (block 3), SMS list (block 4).
target_sources(gsmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QTMGSM.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormSMS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormGprs.cpp)
