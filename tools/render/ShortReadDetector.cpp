#include "ShortReadDetector.h"

ShortReadDetector::ShortReadDetector (std::unique_ptr<juce::InputStream> sourceStream)
    : source (std::move (sourceStream))
{
}

int ShortReadDetector::read (void* destBuffer, int maxBytesToRead)
{
    const auto bytesRead = source->read (destBuffer, maxBytesToRead);

    if (armed && bytesRead < maxBytesToRead)
        shortRead = true;

    return bytesRead;
}

bool ShortReadDetector::setPosition (juce::int64 newPosition)
{
    const auto moved = source->setPosition (newPosition);

    // A seek past the end of the data is the same fault as a read past it.
    if (armed && ! moved)
        shortRead = true;

    return moved;
}
