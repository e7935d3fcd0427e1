/*
 * Runs the gtest suite against one plug-in, whose path comes from the first argument gtest leaves,
 * else SORVENDAL_CLAP; a module that fails to load exits 1 before any test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ClapHost.h"

// sorvendal-clap-tests PATH/Sorvendal.clap [gtest options]
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc > 1)
        ClapModule::setPath (argv[1]);
    else if (const char* path = std::getenv ("SORVENDAL_CLAP"))
        ClapModule::setPath (path);

    if (! ClapModule::get().isLoaded())
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", ClapModule::get().getError().c_str());
        return 1;
    }

    return RUN_ALL_TESTS();
}
