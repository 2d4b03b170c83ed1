// The main of every test executable. It takes the locale from the environment as
// the program does at start (the toolkit sets the user's), so that a test run on
// an Italian desktop's locale (CTest gives each test it_IT.UTF-8) meets the C
// library's "0,3" wherever a number goes through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::setlocale(LC_ALL, "")) {
        // A run meant for the user's locale must not quietly fall back to "C".
        const char* asked = std::getenv("LC_ALL");
        std::fprintf(stderr, "locale %s not available on this machine (scripts/install-deps generates it_IT.UTF-8)\n",
                     asked && *asked ? asked : "of the environment");
        return 1;
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
