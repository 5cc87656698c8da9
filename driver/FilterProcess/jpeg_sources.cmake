# The JPEG stream code (marker functions, the private page header, the
# stream parser and the header rebuild) and the code it stands on, named
# once for the driver and for the fuzz target that builds it apart with
# its own compiler.
set(DRIVER_JPEG_STREAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/JpegStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../model/CommandBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/ImageDump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/LogFileIo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/MessageLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/TraceLog.cpp)
