# The ui layer's code, named once for the layer library and for the fuzz
# target that builds it apart with its own compiler.
set(UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/answer_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/box_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialog_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialog_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/filedialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/messagebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/property_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/window.cpp)
