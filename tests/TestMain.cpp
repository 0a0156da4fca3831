#include "DebuggerFlag.h"
#include "Modules.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class TModulesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeModules(); }
    void TearDown() override { FinalizeModules(); }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // A test run under a debugger must not act as a developer run.
    ForceDebuggerPresent(false);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TModulesEnvironment);
    return RUN_ALL_TESTS();
}
