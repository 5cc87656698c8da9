# The platform layer's code, named once for the layer library and for the
# fuzz target that builds it apart with its own compiler.
set(PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/debug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/eventlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/filestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/keystate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/object_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/shared_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tempfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/version.cpp)
