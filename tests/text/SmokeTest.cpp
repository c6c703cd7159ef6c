/*
 * Checks each run gets its own lks-test- system root.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(TestEnvironment, RunsWithItsOwnSystemRoot)
{
    EXPECT_FALSE(lkstest::SystemRoot().isEmpty());
    EXPECT_TRUE(lkstest::SystemRoot().contains("lks-test-"));
}
