#include <gtest/gtest.h>

#include "ClapHost.h"
#include "RealtimeScope.h"

// sorvendal-clap-realtime-tests PATH/Sorvendal.clap [gtest options]
int main (int argc, char** argv)
{
    __rtsan_init();
    // The plug-in's framework runs threads of its own: fork-then-exec death tests.
    testing::GTEST_FLAG (death_test_style) = "threadsafe";
    testing::InitGoogleTest (&argc, argv);

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s PATH/Sorvendal.clap\n", argv[0]);
        return 2;
    }

    ClapModule::setPath (argv[1]);
    if (! ClapModule::get().isLoaded())
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", ClapModule::get().getError().c_str());
        return 1;
    }

    return RUN_ALL_TESTS();
}
