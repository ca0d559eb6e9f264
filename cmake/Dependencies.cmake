# Every outside library the system links against, gathered into one interface
# target so each qz_* library and each test program sees the same set.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# "gl": the video mixing window's OpenGL canvases (GLX).
find_package(wxWidgets 3.2 REQUIRED COMPONENTS gl core base adv)

pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip zlib)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The canvases' text layouts, laid out as the toolkit lays out the texts it draws.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo gdk-3.0)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
# The video mixing window: extension loader, OpenGL and GLU over GLX.
pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET glew gl glu)
# The script engine ships ICU headers of its own version; only the controllers'
# sources see its include folder (src/CMakeLists.txt), so every other folder
# compiles against the system ICU it links.
pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
# The toolkit's own widget library, for the styles wx does not reach (the menu bar's
# entries); only the sources that style widgets see it (src/CMakeLists.txt).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

add_library(qz_external INTERFACE)
target_include_directories(qz_external SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(qz_external INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(qz_external INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(qz_external INTERFACE
  ${wxWidgets_LIBRARIES}
  PkgConfig::LIBXML2
  PkgConfig::FFMPEG
  PkgConfig::MINIZIP
  PkgConfig::FFTW3F
  PkgConfig::ICU
  PkgConfig::ALSA
  PkgConfig::TAGLIB
  PkgConfig::CAIRO
  PkgConfig::PANGOCAIRO
  PkgConfig::HIDAPI
  PkgConfig::OPENGL
  Threads::Threads
  ${CMAKE_DL_LIBS}
  m)
