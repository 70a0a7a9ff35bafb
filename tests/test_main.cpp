// Shared test entry: no modal message box may block a headless run, and scratch files stay in the
// process's private folder.
#include <gtest/gtest.h>
#include <cstdlib>

#include "test_scratch.h"

int main(int argc, char** argv)
{
    setenv("SKARVEL_NO_MODAL", "1", 1);
    test_scratch_root();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
