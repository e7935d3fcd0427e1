# Pictures and typefaces compiled into the plug-in as byte arrays (namespace SorvendalBinaryData).
file(GLOB SORVENDAL_ASSET_FILES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/*.png
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/*.jpg
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/fonts/*.otf
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/fonts/*.ttf)

juce_add_binary_data(SorvendalAssets
    HEADER_NAME SorvendalBinaryData.h
    NAMESPACE SorvendalBinaryData
    SOURCES ${SORVENDAL_ASSET_FILES})

set_target_properties(SorvendalAssets PROPERTIES POSITION_INDEPENDENT_CODE ON)
