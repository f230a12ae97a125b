// The main of every GoogleTest program, GoogleTest's own with one exit status more: a run in
// which nothing failed but a case skipped (GTEST_SKIP) ends with kSkippedStatus, which CTest
// shows as skipped (SKIP_RETURN_CODE, cmake/Keydec.cmake) instead of passed. A failure still
// fails, whatever else skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedStatus = 77;
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedStatus;
    return status;
}
