/*
 * Finds, swaps or edits the plug-in's own data inside a wrapper's saved state. For VST3 the state
 * is JUCE binary XML, and its IComponent element holds the chunk as base64 text. For any other
 * format name, the state is read as text, and the chunk is the base64 between lv2Marker and the
 * next double quote. withLv2PortValue rewrites the number after one port's pset:value in that same
 * text.
 */
#include "PluginStateChunk.h"

namespace
{
/** A VST3 host state's component element, or nullptr. */
std::unique_ptr<juce::XmlElement> vst3StateXml (const juce::MemoryBlock& saved)
{
    return juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
}
} // namespace

std::optional<juce::MemoryBlock> PluginStateChunk::extract (const juce::String& formatName, const juce::MemoryBlock& saved)
{
    juce::MemoryBlock chunk;

    // Every format name other than VST3 takes the LV2 text path below.
    if (formatName == "VST3")
    {
        auto xml = vst3StateXml (saved);
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

        // A missing element and undecodable base64 both give an empty optional.
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return {};

        return chunk;
    }

    const auto text = saved.toString();
    const auto start = text.indexOf (lv2Marker);

    if (start < 0)
        return {};

    const auto begin = start + (int) strlen (lv2Marker);
    // The first quote after the marker closes the literal; base64 text holds no quote characters.
    const auto end = text.indexOfChar (begin, '"');

    if (end < 0 || ! chunk.fromBase64Encoding (text.substring (begin, end)))
        return {};

    return chunk;
}

std::optional<juce::MemoryBlock> PluginStateChunk::replace (const juce::String& formatName, const juce::MemoryBlock& saved,
                                                            const juce::MemoryBlock& newChunk)
{
    juce::MemoryBlock result;

    if (formatName == "VST3")
    {
        auto xml = vst3StateXml (saved);
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

        if (component == nullptr)
            return {};

        // Old children are removed before the new base64 is added, so the element holds only the
        // replacement.
        component->deleteAllChildElements();
        component->addTextElement (newChunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    const auto text = saved.toString();
    const auto start = text.indexOf (lv2Marker);

    if (start < 0)
        return {};

    const auto begin = start + (int) strlen (lv2Marker);
    const auto end = text.indexOfChar (begin, '"');

    if (end < 0)
        return {};

    // Keeps the marker and the closing quote and swaps only what lies between them.
    const auto replaced = text.substring (0, begin) + newChunk.toBase64Encoding() + text.substring (end);
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

juce::MemoryBlock PluginStateChunk::withLv2PortValue (const juce::MemoryBlock& saved, const juce::String& symbol, double value)
{
    const auto text = saved.toString();
    // Finds the port by its symbol, then the first pset:value after it; without either, the state
    // comes back unchanged.
    const auto port = text.indexOf ("lv2:symbol \"" + symbol + "\"");
    const auto key = port >= 0 ? text.indexOf (port, "pset:value") : -1;

    if (key < 0)
        return saved;

    auto begin = key + (int) strlen ("pset:value");
    while (juce::CharacterFunctions::isWhitespace (text[begin]))
        ++begin;

    auto end = begin;
    // The number ends at whitespace, ';', ']' or the end of the text, e.g. in "pset:value 0.5 ;"
    // only 0.5 is replaced.
    while (text[end] != 0 && ! juce::CharacterFunctions::isWhitespace (text[end]) && text[end] != ';' && text[end] != ']')
        ++end;

    // The new value is written with six decimal places.
    const auto replaced = text.substring (0, begin) + juce::String (value, 6) + text.substring (end);
    juce::MemoryBlock result;
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}
