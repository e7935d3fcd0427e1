/*
 * Writes a file through a hidden temporary sibling that replaces the destination only once the
 * content has been written and flushed without error. writeFileAtomically first runs
 * checkWritableDestination, so bad paths fail before anything is created, and on any failure the
 * destination is left as it was.
 */
#include "AtomicFileWrite.h"

juce::Result checkWritableDestination (const juce::File& destination)
{
    const auto folder = destination.getParentDirectory();

    if (destination.isDirectory())
        return juce::Result::fail (destination.getFullPathName() + ": is a folder, cannot write a file there");

    if (! folder.isDirectory())
        return juce::Result::fail (destination.getFullPathName() + ": the folder " + folder.getFullPathName() + " does not exist");

    // Permissions alone do not tell (root, read-only or virtual file systems): try it.
    juce::TemporaryFile probe (destination, juce::TemporaryFile::useHiddenFile);
    // The probe is a real file created beside the destination; the TemporaryFile deletes it when
    // it goes out of scope.
    if (! probe.getFile().create().wasOk())
        return juce::Result::fail (destination.getFullPathName() + ": the folder is not writable");

    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& destination,
                                  const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (auto writable = checkWritableDestination (destination); writable.failed())
        return writable;

    juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);
    bool written = false;

    {
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.failedToOpen())
            return juce::Result::fail (destination.getFullPathName() + ": cannot write ("
                                       + stream.getStatus().getErrorMessage() + ")");

        written = writeContent (stream);
        stream.flush();
        // A true from writeContent is not enough: any stream error, including one from the flush,
        // still fails the write.
        written = written && stream.getStatus().wasOk();
    }

    if (! written)
        return juce::Result::fail (destination.getFullPathName() + ": writing failed (is the disk full?)");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (destination.getFullPathName() + ": cannot be replaced");

    return juce::Result::ok();
}
