# Installation and the Debian package (scripts/package.sh): the bundles where Linux hosts look for
# them system-wide, the Standalone (as `sorvendal`) and the renderer on the PATH, their manual
# pages, the menu entry and its icons, and the documentation Debian asks for. packaging/ holds
# the sources of what is not built.

set(SORVENDAL_ARTEFACTS_DIR "${CMAKE_BINARY_DIR}/Sorvendal_artefacts/${CMAKE_BUILD_TYPE}")
set(SORVENDAL_PACKAGING_DIR "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(SORVENDAL_GENERATED_DOCS "${CMAKE_BINARY_DIR}/packaging")

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n: no name, no time).
# The renderer's page is generated from its --help and --version, so the two cannot drift apart;
# packaging/sorvendal-render.h2m adds the name line, examples and exit status.
find_program(SORVENDAL_HELP2MAN help2man)
find_program(SORVENDAL_GZIP gzip REQUIRED)

set(render_page "${SORVENDAL_GENERATED_DOCS}/sorvendal-render.1.gz")
set(standalone_page "${SORVENDAL_GENERATED_DOCS}/sorvendal.1.gz")
set(changelog "${SORVENDAL_GENERATED_DOCS}/changelog.gz")

if(SORVENDAL_HELP2MAN)
    add_custom_command(OUTPUT "${render_page}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVENDAL_GENERATED_DOCS}"
        COMMAND ${SORVENDAL_HELP2MAN} --no-info --no-discard-stderr --section 1
                --include "${SORVENDAL_PACKAGING_DIR}/sorvendal-render.h2m"
                --output "${SORVENDAL_GENERATED_DOCS}/sorvendal-render.1" $<TARGET_FILE:sorvendal-render>
        COMMAND ${SORVENDAL_GZIP} -9nf "${SORVENDAL_GENERATED_DOCS}/sorvendal-render.1"
        DEPENDS sorvendal-render "${SORVENDAL_PACKAGING_DIR}/sorvendal-render.h2m"
        VERBATIM)
else()
    message(WARNING "help2man not found (apt-get install help2man): the package will lack sorvendal-render's manual page")
endif()

foreach(pair "sorvendal.1:${standalone_page}" "changelog:${changelog}")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT "${target}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVENDAL_GENERATED_DOCS}"
        COMMAND sh -c "${SORVENDAL_GZIP} -9nc \"$0\" > \"$1\"" "${SORVENDAL_PACKAGING_DIR}/${source}" "${target}"
        DEPENDS "${SORVENDAL_PACKAGING_DIR}/${source}"
        VERBATIM)
endforeach()

set(generated_docs "${standalone_page}" "${changelog}")
if(SORVENDAL_HELP2MAN)
    list(APPEND generated_docs "${render_page}")
endif()
add_custom_target(sorvendal-package-docs ALL DEPENDS ${generated_docs})

install(DIRECTORY "${SORVENDAL_ARTEFACTS_DIR}/VST3/Sorvendal.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${SORVENDAL_ARTEFACTS_DIR}/LV2/Sorvendal.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(FILES "${SORVENDAL_ARTEFACTS_DIR}/CLAP/Sorvendal.clap" DESTINATION lib/clap)
install(PROGRAMS $<TARGET_FILE:Sorvendal_Standalone> DESTINATION bin RENAME sorvendal)
install(TARGETS sorvendal-render RUNTIME DESTINATION bin)

install(FILES "${standalone_page}" DESTINATION share/man/man1)
if(SORVENDAL_HELP2MAN)
    install(FILES "${render_page}" DESTINATION share/man/man1)
endif()
install(FILES "${SORVENDAL_PACKAGING_DIR}/copyright" "${changelog}" README.md
              assets/fonts/Inter-OFL.txt assets/fonts/NotoSansMono-OFL.txt
        DESTINATION share/doc/sorvendal)
install(FILES "${SORVENDAL_PACKAGING_DIR}/sorvendal.desktop" DESTINATION share/applications)
foreach(size 48 128 256)
    install(FILES "${SORVENDAL_PACKAGING_DIR}/icons/${size}x${size}/sorvendal.png"
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The package's binaries are stripped as Debian strips them (dh_strip's options); the build tree
# keeps its symbols for debugging and profiling.
find_program(SORVENDAL_STRIP NAMES strip REQUIRED)
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(program bin/sorvendal bin/sorvendal-render)
        execute_process(COMMAND \"${SORVENDAL_STRIP}\" --remove-section=.comment --remove-section=.note \"\${root}/\${program}\" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"could not strip \${program}\")
        endif()
    endforeach()
    foreach(module lib/vst3/Sorvendal.vst3/Contents/x86_64-linux/Sorvendal.so lib/lv2/Sorvendal.lv2/libSorvendal.so lib/clap/Sorvendal.clap)
        execute_process(COMMAND \"${SORVENDAL_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded \"\${root}/\${module}\" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"could not strip \${module}\")
        endif()
    endforeach()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvendal)
set(CPACK_PACKAGE_VENDOR "Sorvendal Audio")
set(CPACK_PACKAGE_CONTACT "Sorvendal Audio <hello@sorvendal.audio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "low-end anti-masking and harmonic enrichment audio effect")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sorvendal clears up the low end of a bass, a kick or a whole mix. On the mid
signal below 340 Hz it tracks the strongest component below 200 Hz, cuts two
narrow bells either side of it so that the note stops masking itself and its
neighbours, adds level-normalised harmonics of it, and gives back the loudness
the cuts took away. The side signal and everything above 340 Hz pass untouched,
with one fixed latency reported to the host.

This package holds the effect as VST3, LV2 and CLAP plug-ins for Linux hosts
(Ardour, Bitwig Studio, Carla, Qtractor, REAPER, Zrythm), as a Standalone
program with a menu entry, and sorvendal-render, which renders WAV and AIFF
files through it offline. Seven factory presets, a mode that plays only what
the effect changes (Listen to change), and a bypass that crossfades to the
latency-aligned input.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://sorvendal.audio")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_LICENSE GPL-3.0-or-later)
# The runtime libraries the binaries link, read off them by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
