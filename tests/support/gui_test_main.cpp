#include <gtest/gtest.h>

#include <QApplication>

#include "shell/app_setup.h"
#include "shell/window_services.h"
#include "tests/support/private_home.h"
#include "tests/support/window_test_support.h"

namespace {

// Every test starts with the message-box seam armed and empty, and leaves
// no queued answer unused (a box the test expected never came) and no
// closed window waiting to be deleted.
class CleanUpAfterEachTest : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override { MessageBoxSeam::Arm(); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        const int unused = MessageBoxSeam::PendingAnswers();
        EXPECT_EQ(unused, 0) << unused << " queued message-box answer(s) left unused";
        MessageBoxSeam::Disarm();
        FlushDeletes();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const PrivateHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SetupApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    // Listeners hear a test's end in reverse order: this one before the
    // default printer reports the test, so that a failure here counts for it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanUpAfterEachTest);
    return RUN_ALL_TESTS();
}
