# The Debian package (scripts/package.sh): the program under /usr, its
# documents compressed as Debian keeps them, and CPack's DEB generator with
# the dependencies that dpkg-shlibdeps reads off the linked libraries.
set(penlark_doc ${CMAKE_INSTALL_DATADIR}/doc/penlark)
foreach(file shell/desktop/penlark.1 packaging/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${file} > ${CMAKE_BINARY_DIR}/${name}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/${file} VERBATIM)
    list(APPEND penlark_gzipped ${CMAKE_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(penlark_package_documents ALL DEPENDS ${penlark_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/penlark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION ${penlark_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME penlark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Penlark developers <penlark@penlark.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diary of plain text files with a Japanese interface")
set(CPACK_PACKAGE_DESCRIPTION "Penlark keeps a diary as one plain text file per entry (Shift_JIS,
CR LF line ends), named from the moment it was saved, its first line the
title. Its windows show the entries as a column of cards with a preview,
write, edit, search and delete them, and turn the diary into one HTML page;
the same program works from a terminal (list, show, new, search, export,
import from RedNotebook, jrnl and folders of text files). Its interface is
in Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${HomePageAddress})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the toolkit's platform plugins, the two
# fonts the program draws with and the toolkit's Japanese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic, fonts-liberation, qt6-translations-l10n, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
