# `cpack -G DEB` in the build folder: a Debian package of the installed tree under /usr, its
# library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sleevit)
set(CPACK_PACKAGE_VENDOR "The Sleevit developers")
set(SLEEVIT_PACKAGE_MAINTAINER "The Sleevit developers <developers@sleevit.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${SLEEVIT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put cover pictures into MP3 files")
set(CPACK_PACKAGE_DESCRIPTION
  "Sleevit puts one cover picture into many MP3 files at once, as ID3v2 attached-picture
frames, or strips every picture from them. The picture comes from an online cover search
(MusicBrainz with the Cover Art Archive, Deezer, iTunes, catalogue stores) or from a local folder,
and can be scaled down first. Files are never left half-written.
.
This package holds the window (sleevit) and the command line (sleevit-cli).")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://sleevit.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
