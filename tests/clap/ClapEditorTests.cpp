// The editor as a CLAP host embeds it: in a window of the host's own (X11), at the size the
// plug-in asks for, and resized by the host when the editor says it can be.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "ClapHost.h"

namespace
{
// A host keeps running through X errors (the default handler would end the process); they are
// printed, as a DAW logs them.
int printXError (Display*, XErrorEvent* error)
{
    std::printf ("X error %d (request %d)\n", (int) error->error_code, (int) error->request_code);
    return 0;
}
} // namespace

TEST (ClapEditor, EmbedsInAHostWindowAndFollowsItsSize)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    XSetErrorHandler (printXError);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    {
        ClapInstance plugin;
        const auto* gui = plugin.gui();
        ASSERT_NE (gui, nullptr);
        EXPECT_TRUE (gui->is_api_supported (plugin.plugin(), CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (plugin.plugin(), CLAP_WINDOW_API_X11, true)) << "floating windows are not offered";
        EXPECT_FALSE (gui->is_api_supported (plugin.plugin(), CLAP_WINDOW_API_WIN32, false));

        ASSERT_TRUE (gui->create (plugin.plugin(), CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin.plugin(), &width, &height));
        EXPECT_GT (width, 200u);
        EXPECT_GT (height, 100u);

        clap_window window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (plugin.plugin(), &window));
        EXPECT_TRUE (gui->show (plugin.plugin()));

        // The editor's window is now a child of the host's.
        XSync (display, False);
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int childCount = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &childCount);
        EXPECT_GE (childCount, 1u);
        if (children != nullptr)
            XFree (children);

        if (gui->can_resize (plugin.plugin()))
        {
            uint32_t w = width + 150, h = height + 60;
            ASSERT_TRUE (gui->adjust_size (plugin.plugin(), &w, &h));
            ASSERT_TRUE (gui->set_size (plugin.plugin(), w, h));
            uint32_t nowW = 0, nowH = 0;
            ASSERT_TRUE (gui->get_size (plugin.plugin(), &nowW, &nowH));
            EXPECT_EQ (nowW, w);
            EXPECT_EQ (nowH, h);
            EXPECT_NE (nowW, width) << "a resizable editor kept its size";
        }
        else
        {
            std::printf ("the editor is of fixed size (%u x %u)\n", width, height);
        }

        gui->hide (plugin.plugin());
        gui->destroy (plugin.plugin());
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
