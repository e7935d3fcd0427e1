# The CLAP plug-in, built from the same processor and editor by the vendored clap-juce-extensions
# (third_party/, see its README). Nothing is downloaded: the options of the vendored trees that
# would fetch examples or dependencies stay off.
set(CLAP_JUCE_EXTENSIONS_BUILD_EXAMPLES OFF)
set(CLAP_HELPERS_DOWNLOAD_DEPENDENCIES OFF)
set(CLAP_HELPERS_BUILD_TESTS OFF)
add_subdirectory(third_party/clap-juce-extensions EXCLUDE_FROM_ALL)

set(SORVENDAL_CLAP_ID "audio.sorvendal.sorvendal")

# True ranges, units and texts for every parameter; events split the block at their own sample,
# so automation lands where the host put it; the factory presets through preset discovery.
clap_juce_extensions_plugin(TARGET Sorvendal
    CLAP_ID "${SORVENDAL_CLAP_ID}"
    CLAP_FEATURES audio-effect equalizer mixing stereo mono
    CLAP_MANUAL_URL "https://sorvendal.audio"
    CLAP_SUPPORT_URL "https://sorvendal.audio"
    CLAP_USE_JUCE_PARAMETER_RANGES ALL
    CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1
    CLAP_SUPPORTS_CUSTOM_FACTORY 1)

target_sources(Sorvendal_CLAP PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/source/formats/ClapPresetDiscovery.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/source/formats/ClapPresetDiscovery.cpp
    PROPERTIES COMPILE_OPTIONS "${SORVENDAL_OWN_FLAGS}")

# Only clap_entry leaves the binary.
set(SORVENDAL_CLAP_VERSION_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/source/formats/clap.map)
target_link_options(Sorvendal_CLAP PRIVATE -Wl,--version-script=${SORVENDAL_CLAP_VERSION_SCRIPT})
set_property(TARGET Sorvendal_CLAP APPEND PROPERTY LINK_DEPENDS ${SORVENDAL_CLAP_VERSION_SCRIPT})
