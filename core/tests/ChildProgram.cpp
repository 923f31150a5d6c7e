// The child program of the CChildProcess tests: its first argument says what to do.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::printf("<%s>\n", argv[i]);
        return 0;
    }
    if (mode == "flood" && argc > 2) {
        // Much more than a pipe holds, to both streams in turn.
        const long total = std::atol(argv[2]);
        std::string chunk(4096, 'e');
        std::string outChunk(4096, 'o');
        for (long written = 0; written < total; written += 4096) {
            std::fwrite(chunk.data(), 1, chunk.size(), stderr);
            std::fwrite(outChunk.data(), 1, outChunk.size(), stdout);
        }
        return 3;
    }
    if (mode == "sleep" && argc > 2) {
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::printf("%s", value ? value : "(unset)");
        return 0;
    }
    if (mode == "kill") {
        kill(getpid(), SIGKILL);
        pause();
    }
    if (mode == "descriptors") {
        // Counts the open descriptors beyond the standard three.
        int open = 0;
        for (int fd = 3; fd < 256; ++fd)
            open += fcntl(fd, F_GETFD) != -1;
        std::printf("%d", open);
        return 0;
    }
    if (mode == "stdin") {
        char c;
        return read(STDIN_FILENO, &c, 1) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 99;
}
