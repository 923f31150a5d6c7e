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
    if (mode == "signals") {
        // The numbers of the signals this program started with ignored and blocked, from the
        // kernel's own account of it; those between the classic signals and SIGRTMIN are the C
        // library's own (thread cancellation, set-ID calls), which it sets up for itself.
        std::FILE* status = std::fopen("/proc/self/status", "r");
        if (!status)
            return 2;
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            const bool ignored = std::strncmp(line, "SigIgn:", 7) == 0;
            if (!ignored && std::strncmp(line, "SigBlk:", 7) != 0)
                continue;
            const unsigned long long mask = std::strtoull(line + 7, nullptr, 16);
            std::printf("%s:", ignored ? "ignored" : "blocked");
            for (int signal = 1; signal <= 64; ++signal) {
                const bool libraryOwn = signal > 31 && signal < SIGRTMIN;
                if (!libraryOwn && (mask & (1ULL << (signal - 1))))
                    std::printf(" %d", signal);
            }
            std::printf("\n");
        }
        std::fclose(status);
        return 0;
    }
    if (mode == "stdin") {
        char c;
        return read(STDIN_FILENO, &c, 1) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 99;
}
