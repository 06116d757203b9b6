#pragma once
// The window's test classes by name, each registered by its own file.
#include <QObject>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sleevit::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::map<std::string, TestFactory>& TestClasses() {
    static std::map<std::string, TestFactory> classes;
    return classes;
}

template <typename TestClass>
struct RegisterTests {
    explicit RegisterTests(const char* name) {
        TestClasses()[name] = [] { return std::make_unique<TestClass>(); };
    }
};

}  // namespace sleevit::test
