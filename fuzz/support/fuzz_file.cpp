#include "fuzz/support/fuzz_file.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fz {

const std::string& work_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kelfuzz-XXXXXX";
        char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        if (::chdir(d) != 0) std::abort();  // fixed-name temporary files land here too
        return std::string(d);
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

}  // namespace fz
