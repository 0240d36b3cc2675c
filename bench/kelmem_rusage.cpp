// Peak memory and run time of one command, for bench/memory.sh where
// /usr/bin/time is missing.
//
//   bench_kelmem_rusage REPORT COMMAND [ARGUMENT...]
//
// Runs the command with the standard streams it was given and, when it ends,
// writes one line "PEAK_KB SECONDS" to REPORT: the maximum resident set size
// that the system reports for the child (getrusage through wait4, in KB) and
// the wall-clock seconds. The exit status is the command's, or 128 plus the
// signal that ended it; 127 when it could not be started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_kelmem_rusage REPORT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) {
        std::perror("bench_kelmem_rusage: fork");
        return 127;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("bench_kelmem_rusage: wait4");
            return 127;
        }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report || std::fprintf(report, "%ld %.2f\n", usage.ru_maxrss, seconds) < 0 || std::fclose(report) != 0) {
        std::fprintf(stderr, "bench_kelmem_rusage: cannot write %s\n", argv[1]);
        return 127;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
