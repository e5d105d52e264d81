# Install helpers for the shipped files. Every destination is relative to the
# prefix given at install time (cmake --install --prefix, or /usr inside the
# Debian package), so an install never writes outside the prefix it was
# given.

# The man page PAGE of the current source folder ("name.N"), compressed as
# Debian installs man pages, into the section its name ends with.
function(pos_install_man pagina)
  set(fonte ${CMAKE_CURRENT_SOURCE_DIR}/${pagina})
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${pagina}.gz)
  # -n: no name or time stamp inside, so that the same page gives the same bytes.
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9 -n -c ${fonte} > ${gz}
    DEPENDS ${fonte}
    COMMENT "Compressing the man page ${pagina}")
  string(REPLACE "." "_" alvo "man_${pagina}")
  add_custom_target(${alvo} ALL DEPENDS ${gz})
  string(REGEX MATCH "[0-9]$" secao "${pagina}")
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${secao})
endfunction()

# A desktop entry started at login: SYSCONFDIR/xdg/autostart. The folder is
# worked out when installing, as GNUInstallDirs does for the prefix in use:
# /etc for the prefixes / and /usr, PREFIX/etc otherwise, or
# CMAKE_INSTALL_SYSCONFDIR itself when it was given as an absolute path.
function(pos_install_autostart arquivo)
  get_filename_component(fonte ${arquivo} ABSOLUTE)
  install(CODE "
    set(pos_etc \"${CMAKE_INSTALL_SYSCONFDIR}\")
    if(NOT IS_ABSOLUTE \"\${pos_etc}\")
      string(REGEX REPLACE \"/+$\" \"\" pos_prefixo \"\${CMAKE_INSTALL_PREFIX}\")
      if(pos_prefixo STREQUAL \"\" OR pos_prefixo STREQUAL \"/usr\")
        set(pos_etc \"/\${pos_etc}\")
      else()
        set(pos_etc \"\${pos_prefixo}/\${pos_etc}\")
      endif()
    endif()
    file(INSTALL DESTINATION \"\${pos_etc}/xdg/autostart\" TYPE FILE FILES \"${fonte}\")
  ")
endfunction()
