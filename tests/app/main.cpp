// The window tests: one Qt Test class per part of the window, chosen by the first argument
// (CTest runs each as a test of its own); the remaining arguments go to Qt Test.
#include <QApplication>
#include <cstdio>

#include "app/TestRegistry.h"

int main(int argc, char** argv) {
    // No display is needed, nor used when there is one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A new user's language follows the locale; the tests start from English unless they ask.
    qputenv("LC_ALL", "C.UTF-8");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TESTCLASS [Qt Test arguments]\n", argv[0]);
        for (const auto& [name, make] : sleevit::test::TestClasses())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    const auto found = sleevit::test::TestClasses().find(argv[1]);
    if (found == sleevit::test::TestClasses().end()) {
        std::fprintf(stderr, "no test class %s\n", argv[1]);
        return 2;
    }
    const std::unique_ptr<QObject> tests = found->second();
    argv[1] = argv[0];
    return QTest::qExec(tests.get(), argc - 1, argv + 1);
}
