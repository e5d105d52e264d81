# The Debian package controle-impressao_<version>_amd64.deb, built by CPack
# (scripts/package): the controller and posprint, the menu and autostart
# entries, the icon, a man page per program and the ERP index script. The
# install rules of app/, tools/ and db/ say what goes in; this file says how
# it is packaged.
#
# The package depends on run-time libraries only. dpkg-shlibdeps finds the
# libraries the programs are linked with; the print system's library is
# loaded when a queue is first used (device/cups_library.h), so no linker
# sees it and it is named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME controle-impressao)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Controle de impressão <controle-impressao@localhost>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "controle de impressão de pedidos para a cozinha")
# The long description; CPack indents it and marks the empty line as Debian
# wants.
set(CPACK_PACKAGE_DESCRIPTION
    "controle-impressao fica na área de notificação do posto da cozinha, lê a
cada dez segundos os itens pedidos no banco MySQL/MariaDB do ERP do
restaurante e imprime os tickets de cada balcão na sua impressora térmica,
por uma fila CUPS em modo raw.

posprint envia texto com etiquetas de formatação para impressoras de
recibo, lê o seu status e simula uma impressora para testes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
# The queues live in a local CUPS; the window's own texts are Portuguese, and
# Qt's (edit menus, the calendar's buttons) are when its translations exist.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, qt6-translations-l10n")
# The index script is run with the MariaDB client; GNOME shows tray icons
# only with this extension.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-client, gnome-shell-extension-appindicator")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The autostart entry is the package's only file under /etc.
if(IS_ABSOLUTE "${CMAKE_INSTALL_SYSCONFDIR}")
  set(POS_ETC_PACOTE "${CMAKE_INSTALL_SYSCONFDIR}")
else()
  set(POS_ETC_PACOTE /etc)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
     "${POS_ETC_PACOTE}/xdg/autostart/controle-impressao.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)

# "package" and "install" take what is built; scripts/package builds first.
# So packaging never starts a build of its own (the package test packages
# the binaries of the test build as they are).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
