#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** Who changed a parameter last, for the LV2 bridge's control ports.

    A control port holds the host's value. The plug-in also changes parameters itself (the
    editor, a program, a restored state), and the host's port keeps its old value until a UI
    writes the new one into it, if a UI is open at all. So a port's value is the host's
    change only when it differs from the value last seen on that port, never because it
    differs from the plug-in's own: the two are kept apart. A change from inside waits for
    the UI to write it to the host's port; a later change by the host makes it stale, and it
    is dropped, so a UI opened later never writes an old value over the current one.

    One audio thread calls portMoved / takeHostChange / changedInside; one UI thread calls
    takeChangesForUi.
*/
class Lv2ControlPorts
{
public:
    explicit Lv2ControlPorts (size_t numPorts)
        : lastSeen (numPorts, std::nanf ("")),
          insideValues (new std::atomic<float>[numPorts]),
          awaitingUi (new std::atomic<bool>[numPorts]),
          count (numPorts)
    {
        for (size_t i = 0; i < numPorts; ++i)
        {
            insideValues[i].store (0.0f);
            awaitingUi[i].store (false);
        }
    }

    size_t size() const noexcept { return count; }

    /** Audio thread, before the plug-in runs: whether the host moved the port since it was last
        seen (every port counts as moved the first time). */
    bool portMoved (size_t port, float value) const noexcept
    {
        return std::isfinite (value) && ! (value == lastSeen[port]);
    }

    /** Audio thread: the host's change has been passed to the plug-in. */
    void takeHostChange (size_t port, float value) noexcept
    {
        lastSeen[port] = value;
        awaitingUi[port].store (false);
    }

    /** Audio thread, after the plug-in ran: it changed a parameter itself. */
    void changedInside (size_t port, float value) noexcept
    {
        insideValues[port].store (value);
        awaitingUi[port].store (true);
    }

    /** UI thread: hands every change made inside the plug-in that the host has not overtaken
        to `write (port, value)`, once. */
    template <typename Write>
    void takeChangesForUi (Write&& write)
    {
        for (size_t i = 0; i < count; ++i)
            if (awaitingUi[i].exchange (false))
                write (i, insideValues[i].load());
    }

private:
    std::vector<float> lastSeen; // NaN until a port has been read
    std::unique_ptr<std::atomic<float>[]> insideValues;
    std::unique_ptr<std::atomic<bool>[]> awaitingUi;
    size_t count;
};
