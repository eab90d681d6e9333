// One QApplication for the Qt tests of this program. It lives inside the test run: Qt cannot be
// torn down by exit handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {
namespace window_qt_app {

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace window_qt_app
}  // namespace
