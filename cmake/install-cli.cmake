# What `make install` puts in place for tqwfind-cli beside the program (which
# cmake/install.cmake installs): its manual page and the bash and zsh completions, below
# CMAKE_INSTALL_PREFIX (and DESTDIR).
include(GNUInstallDirs)

install(FILES ${CMAKE_SOURCE_DIR}/app/cli/man/tqwfind-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/app/cli/completion/tqwfind-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tqwfind-cli)
install(FILES ${CMAKE_SOURCE_DIR}/app/cli/completion/_tqwfind-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
