/*
 * An empty test, which passes wherever the gtest binary builds and runs.
 */
#include <gtest/gtest.h>
TEST(QorflashPlaceholder, Builds) {}
