// The widget tests as one program: `widget_tests NAME [QTest's arguments]` runs the test
// NAME (its source's name, as ctest lists it). Each test's source has a namespace of its
// own holding its test class and its `main`; this table is generated from the list in
// CMakeLists.txt.
#include <cstdio>
#include <cstring>

#define KESTROVA_WIDGET_TEST(name) \
    namespace name {               \
    int main(int argc, char** argv); \
    }
#include "widget_tests_list.h"
#undef KESTROVA_WIDGET_TEST

namespace {

struct WidgetTest {
    const char* name;
    int (*run)(int, char**);
};

constexpr WidgetTest kWidgetTests[] = {
#define KESTROVA_WIDGET_TEST(name) {#name, &name::main},
#include "widget_tests_list.h"
#undef KESTROVA_WIDGET_TEST
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (const WidgetTest& test : kWidgetTests) {
            if (std::strcmp(argv[1], test.name) == 0) {
                // The test sees the program's name and the arguments after its own name.
                argv[1] = argv[0];
                return test.run(argc - 1, argv + 1);
            }
        }
    }
    std::fprintf(stderr, "usage: widget_tests NAME [arguments of the test]; NAME is one of:\n");
    for (const WidgetTest& test : kWidgetTests) {
        std::fprintf(stderr, "  %s\n", test.name);
    }
    return 2;
}
