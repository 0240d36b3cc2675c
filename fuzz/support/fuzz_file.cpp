#include "fuzz/support/fuzz_file.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"

namespace fz {

namespace {

std::string made_dir;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes the directory and what the readers left in it when the run ends.
void remove_work_dir() {
    if (!made_dir.empty()) ::nftw(made_dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& work_dir() {
    static std::string dir = [] {
        // Memory-backed where the machine has it, since every input is a file
        // written and read back; /tmp otherwise.
        char shm[] = "/dev/shm/kelfuzz-XXXXXX";
        char tmp[] = "/tmp/kelfuzz-XXXXXX";
        char* d = ::mkdtemp(shm);
        if (d == nullptr) d = ::mkdtemp(tmp);
        if (d == nullptr) std::abort();
        if (::chdir(d) != 0) std::abort();  // fixed-name temporary files land here too
        made_dir = d;
        std::atexit(remove_work_dir);
        return made_dir;
    }();
    return dir;
}

std::string write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = work_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

std::string write_file(const char* name, const std::string& bytes) {
    return write_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

namespace {
int report_fd = 2;
const char* target_name = "fuzz";
void fatal_stop_reached() { fail("fatal stop reached"); }
}  // namespace

void report_checks_as(const char* target) {
    target_name = target;
    report_fd = ::dup(2);
    set_fatal_stop_hook(fatal_stop_reached);
}

void fail(const char* what) {
    ::dprintf(report_fd, "%s: %s\n", target_name, what);
    std::abort();
}

bool terminated(const std::uint16_t* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] == 0) return true;
    return false;
}

}  // namespace fz
