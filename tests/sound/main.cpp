// Entry point of the sound tests: GoogleTest only. These tests play through the
// sound server started by tests/with-services.sh and record its null sink.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
