# Helpers shared by every module's CMakeLists.txt.

# Precompiled headers: the standard, Qt and GoogleTest headers most files include. Parsing
# them took a large part of each file's compile time; now each library and test binary builds
# them once, and the application's test binaries share a single build of them.
set(ZEDUV_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <future> <limits>
  <map> <memory> <mutex> <optional> <random> <set> <span> <sstream> <string> <string_view>
  <thread> <unordered_map> <utility> <variant> <vector>)
set(ZEDUV_PCH_QT
  <QAbstractButton> <QAccessible> <QAction> <QApplication> <QClipboard> <QColor>
  <QCoreApplication> <QCursor> <QEasingCurve> <QEnterEvent> <QEvent> <QFont> <QFontDatabase>
  <QFontMetricsF> <QGraphicsOpacityEffect> <QGuiApplication> <QHBoxLayout> <QImage> <QKeyEvent>
  <QLabel> <QLinearGradient> <QLineEdit> <QMenu> <QMessageBox> <QMetaObject> <QMimeData>
  <QMouseEvent> <QObject> <QPainter> <QPainterPath> <QPixmap> <QPointer> <QPointF>
  <QPushButton> <QRect> <QRectF> <QScreen> <QScrollArea> <QScrollBar> <QString> <QStringList>
  <QTimer> <QUrl> <QVBoxLayout> <QWidget> <QWindow>)
set(ZEDUV_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
# Files that compile from the headers' text: through a precompiled header, GCC 12 reports its
# false std::string overflow warnings in them (GCC bug 105329, which -Wrestrict is off for).
set(ZEDUV_PCH_SKIP
  platform/ml/Safetensors.cpp platform/hub/HubApi.cpp platform/vad/SileroWeights.cpp
  Murova/ResultWriting.cpp kit/CaretFormatting.cpp Zeduv/Settings/LaunchAtLogin.cpp
  tests/Murova/recognizer/AudioChunkerTests.cpp tests/Murova/recognizer/LiveCaptureTests.cpp
  tests/Zeduv/capsule/AppQuickAccessTests.cpp tests/Zeduv/capsule/CapsuleIconButtonTests.cpp
  tests/Zeduv/capsule/CapsuleTooltipTests.cpp tests/Zeduv/capsule/CapsuleViewTests.cpp
  tests/Zeduv/historywindow/StripRulesTests.cpp tests/Zeduv/menu/AppMenuTests.cpp
  tests/Zeduv/popovers/LanguagePopoverTests.cpp tests/platform/core/http/HttpLimitsTests.cpp
  tests/platform/core/http/KeychainTests.cpp tests/platform/ml/MelFilterTest.cpp
  tests/platform/ml/TestSupport.cpp tests/kit/text/HallucinationTests.cpp)

# Unity builds: a target's files compile in batches, one compiler run per batch. Most of a
# test file's compile time was the same Qt, GoogleTest and standard templates instantiated
# again in every file, from the precompiled headers; a batch pays for them once.
option(ZEDUV_UNITY_BUILD "Compile each library's and test binary's files in batches" ON)
# Files that see the X11, AT-SPI or GLib headers compile alone: X11's macros (Bool, Status,
# None, KeyPress) break any Qt header that a later file of the batch includes.
function(zeduv_unity target)
  if(NOT ZEDUV_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its files, so GCC takes a test fixture in a file's anonymous namespace
  # for one declared in a header.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.cpp$")
      file(STRINGS "${src}" x11 REGEX "#include [<\"](X11/|atspi/|gio/|glib|support/Desktop(Test|Session)\\.h)")
      if(x11)
        set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# Marks the files of ZEDUV_PCH_SKIP among srcs; they also stay out of unity batches, which
# include the precompiled headers.
function(zeduv_pch_skip srcs)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    if(rel IN_LIST ZEDUV_PCH_SKIP)
      set_source_files_properties("${src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# zeduv_module(<target> [FILE_BY_FILE] [DEPS ...]): a static library from every .cpp in the
# folder; FILE_BY_FILE keeps its files out of unity batches.
function(zeduv_module target)
  cmake_parse_arguments(M "FILE_BY_FILE" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${empty}" "// module without sources yet\n")
    set(srcs "${empty}")
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${target} PUBLIC ZEDUV_VERSION="${ZEDUV_VERSION}")
  if(M_DEPS)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  endif()
  target_precompile_headers(${target} PRIVATE ${ZEDUV_PCH_STD})
  zeduv_pch_skip("${srcs}")
  if(NOT M_FILE_BY_FILE)
    zeduv_unity(${target})
  endif()
endfunction()

# The definitions every test file sees.
function(zeduv_test_definitions target)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    ZEDUV_SHARED_DATA="${ZEDUV_SHARED_DATA}"
    ZEDUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZEDUV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ZEDUV_SETUP_CACHE="${ZEDUV_SETUP_CACHE}"
    ZEDUV_BUNDLE_DIR="${CMAKE_BINARY_DIR}/Zeduv/Davov_Oziro.bundle")
endfunction()

# The precompiled headers of the application's test binaries, built once for all of them.
function(zeduv_app_test_pch)
  if(TARGET zeduv_app_test_pch)
    return()
  endif()
  set(src "${CMAKE_BINARY_DIR}/zeduv_app_test_pch.cpp")
  file(WRITE "${src}" "// the precompiled headers of the application's tests\n")
  add_library(zeduv_app_test_pch OBJECT "${src}")
  target_link_libraries(zeduv_app_test_pch PRIVATE zeduv_app GTest::gtest GTest::gmock Threads::Threads)
  zeduv_test_definitions(zeduv_app_test_pch)
  # Not QTest: it reads QT_TESTCASE_BUILDDIR, which is each test binary's own folder, and GCC
  # takes no precompiled header built with another value.
  target_precompile_headers(zeduv_app_test_pch PRIVATE ${ZEDUV_PCH_STD} ${ZEDUV_PCH_QT} ${ZEDUV_PCH_TEST})
endfunction()

# zeduv_tests(<target> DEPS ... [BUNDLE | GSETTINGS_IN_MEMORY] [ENV ...] [SERIAL ...]): one
# GoogleTest binary from every .cpp in the folder.
# Tests find shared data through ZEDUV_SHARED_DATA and the source tree through ZEDUV_SOURCE_DIR.
function(zeduv_tests target)
  # BUNDLE: the process reads the built resource bundle from the start (tests/support/BundleSetup.cpp).
  # GSETTINGS_IN_MEMORY: the same, and desktop settings from GSettings' in-memory backend.
  # SERIAL: patterns of tests that time a real sound server against the clock; each runs
  # with no other test beside it (they make the load they test under themselves).
  cmake_parse_arguments(T "BUNDLE;GSETTINGS_IN_MEMORY" "" "DEPS;ENV;SERIAL" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  if(T_BUNDLE OR T_GSETTINGS_IN_MEMORY)
    list(APPEND srcs "${CMAKE_SOURCE_DIR}/tests/support/BundleSetup.cpp")
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zeduv_test_definitions(${target})
  if(T_GSETTINGS_IN_MEMORY)
    target_compile_definitions(${target} PRIVATE ZEDUV_TEST_GSETTINGS_IN_MEMORY)
  endif()
  if(zeduv_app IN_LIST T_DEPS)
    zeduv_app_test_pch()
    target_precompile_headers(${target} REUSE_FROM zeduv_app_test_pch)
  else()
    target_precompile_headers(${target} PRIVATE ${ZEDUV_PCH_STD} ${ZEDUV_PCH_TEST})
  endif()
  zeduv_pch_skip("${srcs}")
  zeduv_unity(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${target}_TESTS
    PROPERTIES TIMEOUT 600)
  # Test discovery hands a property's list on as separate words, so the environment (a list)
  # is set on the discovered tests by a script of ours that runs after discovery's.
  set(test_env "QT_QPA_PLATFORM=offscreen" ${T_ENV})
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  set(serial_part "")
  foreach(pattern IN LISTS T_SERIAL)
    # The pattern lands inside a quoted argument of the script: its backslashes are doubled.
    string(REPLACE "\\" "\\\\" quoted "${pattern}")
    string(APPEND serial_part
      "  foreach(t IN LISTS ${target}_TESTS)\n    if(t MATCHES \"${quoted}\")\n      set_tests_properties(\${t} PROPERTIES RUN_SERIAL TRUE)\n    endif()\n  endforeach()\n")
  endforeach()
  file(WRITE "${env_script}"
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${test_env}\")\n${serial_part}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()
