# The real window asks the X server whether OpenGL would be accelerated before it loads any of it.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(tessary_platform PRIVATE PkgConfig::X11)
