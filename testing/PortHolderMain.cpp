// port_holder PATH lock|exclusive: holds a serial port the way other programs do, for tests of
// what the user is told about a port in use. "lock" takes the lock another copy of the link
// takes; "exclusive" claims the terminal as a modem manager does. Prints "holding" once it
// holds the port, then waits to be stopped.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[2], "lock") != 0 && std::strcmp(argv[2], "exclusive") != 0)) {
        std::fprintf(stderr, "usage: port_holder PATH lock|exclusive\n");
        return 2;
    }
    const int port = open(argv[1], O_RDWR | O_NOCTTY);
    if (port < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const bool held = std::strcmp(argv[2], "lock") == 0 ? flock(port, LOCK_EX | LOCK_NB) == 0
                                                        : ioctl(port, TIOCEXCL) == 0;
    if (!held) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;) pause();
}
