# What makes a build cheaper without changing what it builds: the compiler
# cache, a faster linker and precompiled headers.

# The compiler cache. A precompiled header hides its defines and time macros
# from ccache, which therefore only reuses such results when told that they
# may be trusted (sloppiness) and when it sees the header in the preprocessed
# output (-fpch-preprocess).
find_program(CCACHE_PROGRAM ccache)
find_program(LUMAVEX_ENV_PROGRAM env)
if(CCACHE_PROGRAM)
  if(LUMAVEX_PCH AND LUMAVEX_ENV_PROGRAM)
    set(_launcher ${LUMAVEX_ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    add_compile_options(-fpch-preprocess)
  else()
    set(_launcher ${CCACHE_PROGRAM})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# The linker: lld, else the compiler's own. The test suite is some sixty
# programs, each linking the application's libraries with their debug
# information; the default linker spends most of a rebuild there. mold is
# not chosen by itself: Debian 12's (1.10) sizes its table of a program's
# debug strings from an estimate that can fall short, and then links forever
# (a test program with full debug information did).
set(LUMAVEX_LINKER "auto" CACHE STRING "Linker for -fuse-ld (auto: lld, else the default; mold on request)")
# The MinGW tree keeps its own linker.
if(LUMAVEX_LINKER STREQUAL "auto" AND WIN32)
  set(LUMAVEX_LINKER "")
elseif(LUMAVEX_LINKER STREQUAL "auto")
  find_program(_lld_program ld.lld)
  set(LUMAVEX_LINKER "")
  if(_lld_program)
    set(LUMAVEX_LINKER lld)
  endif()
  unset(_lld_program CACHE)
endif()
if(LUMAVEX_LINKER AND NOT LUMAVEX_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${LUMAVEX_LINKER})
  message(STATUS "Linking with ${LUMAVEX_LINKER}")
endif()

# Precompiled headers: the Qt, QCoro, JSON and standard headers that most
# units include. One target compiles them and the libraries and programs reuse
# its result, since the compiler takes a precompiled header only where the
# flags and the defines that the headers look at are the same (-Winvalid-pch
# says when not; Qt makes every unit -fPIC, programs too). The test programs,
# whose QtTest headers look at every Qt module's define, have one of their own
# in tests/.
set(LUMAVEX_PCH_HEADERS
  <algorithm> <array> <chrono> <cmath> <coroutine> <cstdint> <cstring> <exception>
  <functional> <limits> <map> <memory> <optional> <stdexcept> <string> <string_view>
  <utility> <vector>
  <QAbstractButton> <QApplication> <QByteArray> <QColor> <QCoreApplication> <QDateTime>
  <QDir> <QElapsedTimer> <QEvent> <QFile> <QFileInfo> <QHBoxLayout> <QHash> <QHostAddress>
  <QIcon> <QKeyEvent> <QLabel> <QList> <QMap> <QMouseEvent> <QNetworkAccessManager>
  <QNetworkReply> <QObject> <QPainter> <QPainterPath> <QPointer> <QRegularExpression>
  <QSslConfiguration> <QString> <QStringList> <QTimer> <QUdpSocket> <QUrl> <QVBoxLayout>
  <QVariant> <QWidget>
  <qcoro/qcorotask.h> <qcoro/qcorotimer.h>
  <nlohmann/json.hpp>)

# The libraries that the headers above come from. The precompiled header takes
# only their include folders and Qt Core's flags: the compiler refuses it to a
# unit that lacks one of the defines it was made with (QT_NETWORK_LIB, say),
# while one that has more is fine as long as the headers never look at them.
set(LUMAVEX_PCH_LIBRARIES
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network
  nlohmann_json::nlohmann_json)

if(LUMAVEX_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/pch.cpp
    CONTENT "// Only here so that the precompiled header of the libraries is built.\n")
  add_library(lumavex_pch OBJECT ${CMAKE_BINARY_DIR}/pch/pch.cpp)
  target_link_libraries(lumavex_pch PRIVATE Qt6::Core)
  foreach(_lib ${LUMAVEX_PCH_LIBRARIES})
    target_include_directories(lumavex_pch SYSTEM PRIVATE
      $<TARGET_PROPERTY:${_lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(lumavex_pch PRIVATE ${LUMAVEX_PCH_HEADERS})
endif()

# lumavex_use_pch(TARGET [FROM HOLDER]) lets TARGET reuse HOLDER's precompiled
# header (default: the libraries' one).
function(lumavex_use_pch target)
  cmake_parse_arguments(ARG "" "FROM" "" ${ARGN})
  if(NOT LUMAVEX_PCH)
    return()
  endif()
  if(NOT ARG_FROM)
    set(ARG_FROM lumavex_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${ARG_FROM})
endfunction()
