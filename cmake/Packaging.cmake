# The Debian package: `cpack -G DEB` in the build folder gives
# varorer_<version>_<arch>.deb, installable with `apt-get install ./varorer_*.deb`.
set(CPACK_PACKAGE_NAME varorer)
set(CPACK_PACKAGE_VENDOR "Tarvenor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvenor <support@tarvenor.no>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personnel register of the Sorvalen office suite")
set(CPACK_PACKAGE_INSTALL_DIRECTORY varorer)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tarvenor.no/sorvalen/")
# The extended description; CPack puts the summary in front, indents the
# lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rivudaruzovezizi keeps the employees of a small firm: name and address,
telephone numbers, position, salary and tax data, notes, clothing sizes, a
photograph and the employee's user account and computer, on a local
database or a shared PostgreSQL server. Salary data stay hidden until
administrator mode is switched on.

The package holds the program varorer and the database tool varorer-db.")
# The libraries the programs link come from dpkg-shlibdeps; what they load
# or start at run time it cannot see is named here: the design fonts, the
# desktop's opener for files, folders and addresses, Qt's own texts in
# Norwegian, and the Wayland platform plugin (the X11 one comes with
# libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, qt6-image-formats-plugins, xdg-user-dirs")

include(CPack)

# A manual page with the version filled in, installed compressed as Debian
# keeps them.
function(varorer_man_page page)
  get_filename_component(name ${page} NAME)
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${page} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND gzip -9nc ${configured} > ${configured}.gz
    DEPENDS ${configured} VERBATIM)
  string(REPLACE "." "_" target man_${name})
  add_custom_target(${target} ALL DEPENDS ${configured}.gz)
  install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
