// A small child program for the process tests:
//   exit N        ends with code N
//   sleep         sleeps for a minute (to be killed)
//   env NAME      prints the variable's value; exit code 3 when it is not set
//   echo          copies standard input to standard output
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        if (!value)
            return 3;
        std::cout << value;
        return 0;
    }
    if (mode == "echo") {
        std::cout << std::string(std::istreambuf_iterator<char>(std::cin), {});
        return 0;
    }
    return 2;
}
