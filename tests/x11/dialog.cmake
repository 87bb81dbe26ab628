# The configuration dialog under Xvfb, driven with xdotool and read back with ImageMagick.
add_executable(cirrel_dialog_x11_tests
  dialog_session.cpp
  dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../unit/test_support.cpp
)
find_package(X11 REQUIRED)
target_link_libraries(cirrel_dialog_x11_tests PRIVATE
  cirrel_config cirrel_headless X11::X11 GTest::gtest GTest::gtest_main)
target_include_directories(cirrel_dialog_x11_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp PROPERTY COMPILE_DEFINITIONS
  CIRREL_PROGRAM="$<TARGET_FILE:cirrel>" CIRREL_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  CIRREL_INSTALLED_README="${CMAKE_INSTALL_FULL_DOCDIR}/README.md")
add_dependencies(cirrel_dialog_x11_tests cirrel)
gtest_discover_tests(cirrel_dialog_x11_tests
  PROPERTIES LABELS x11 TIMEOUT 180 DISCOVERY_TIMEOUT 60)
