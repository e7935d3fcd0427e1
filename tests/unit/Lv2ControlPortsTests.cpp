#include <gtest/gtest.h>

#include <utility>

#include "formats/Lv2ControlPorts.h"

namespace
{
std::vector<std::pair<size_t, float>> uiWrites (Lv2ControlPorts& ports)
{
    std::vector<std::pair<size_t, float>> writes;
    ports.takeChangesForUi ([&] (size_t port, float value) { writes.emplace_back (port, value); });
    return writes;
}
} // namespace

TEST (Lv2ControlPorts, OnlyAMovedPortIsTheHostsChange)
{
    Lv2ControlPorts ports (2);

    // The first look at a port passes its value on (a session's saved port values).
    ASSERT_TRUE (ports.portMoved (0, 2.8f));
    ports.takeHostChange (0, 2.8f);
    EXPECT_FALSE (ports.portMoved (0, 2.8f));
    EXPECT_FALSE (ports.portMoved (1, std::nanf ("")));

    // The plug-in sets 12 itself; the port still holds 2.8, which is no change by the host.
    ports.changedInside (0, 12.0f);
    EXPECT_FALSE (ports.portMoved (0, 2.8f));

    // The host moving the port is.
    EXPECT_TRUE (ports.portMoved (0, 5.0f));
}

TEST (Lv2ControlPorts, TheUiWritesAChangeFromInsideOnceAndNeverAfterTheHostOvertookIt)
{
    Lv2ControlPorts ports (3);
    ports.takeHostChange (1, 67.0f);

    ports.changedInside (1, 80.0f);
    EXPECT_EQ (uiWrites (ports), (std::vector<std::pair<size_t, float>> { { 1, 80.0f } }));
    EXPECT_TRUE (uiWrites (ports).empty());

    // No UI open while the plug-in changes it, then the host moves the port: a UI opened
    // afterwards must not write the old value over the host's.
    ports.changedInside (1, 90.0f);
    ASSERT_TRUE (ports.portMoved (1, 70.0f));
    ports.takeHostChange (1, 70.0f);
    EXPECT_TRUE (uiWrites (ports).empty());
}
