/*
 * Runs the tests without a QApplication, inside a temporary home folder.
 */
#include <gtest/gtest.h>

#include "tests/support/private_home.h"

int main(int argc, char** argv) {
    const PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
