// Stands in for pkexec in the update tests, where no polkit runs: installed set-user-id root
// by the test, it runs its arguments as root with an empty environment and the caller's
// standard input, as pkexec does once the user has authenticated.
// usage: fake_pkexec PROGRAM [ARG…]

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "fake_pkexec: give the program by its absolute path\n");
        return 127;
    }
    if (::setgid(0) != 0 || ::setuid(0) != 0) {
        std::perror("fake_pkexec: not set-user-id root");
        return 127;
    }
    char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
    ::execve(argv[1], argv + 1, environment);
    std::perror("fake_pkexec: cannot run the program");
    return 127;
}
