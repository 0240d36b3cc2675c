// tests/robustness/fixture.h: a directory holding one small set of every
// resource the programs read, and the ways to make a file fail: a disk that is
// full (a link to /dev/full, or a limit on the size of files a run may write)
// and an input that cannot be read (a directory, a file without read right).
#pragma once

#include <string>
#include <vector>

#include "tests/support/runner.h"

namespace rb {

// Standard messages, as the programs print them.
std::string opening(const std::string& name);
std::string reading(const std::string& name);
std::string writing(const std::string& name);
std::string closing(const std::string& name);
std::string renaming(const std::string& name);
std::string not_unicode(const std::string& name);

// The resources, each under the name given in its comment:
//   raw.txt     raw text             big.txt   raw text of 20000 words
//   tok.txt     a verticalised token file, a comment line first
//   bigtok.txt  the same kind, 20000 tokens
//   tagged.txt  an analysed token file with ambiguous tokens, a comment line first
//   bigtagged.txt  the same kind, 20000 tokens
//   tokrules.txt  token rules        exc.lex   an exceptions lexicon
//   lex.lex     a lexicon            def.txt   a default set file
//   params.txt  kelparse's parameters (lex.lex, no second lexicon, no affixlist)
//   rules.txt   a kelsift rule list
//   corpus.tok  a tagged corpus      corpus.list  a listfile naming it
//   matrix.bin  a transition matrix built from corpus.list (with_matrix only)
//   inst.txt    a kelpipe instantiation file: verticalise, kelparse, kelsift,
//               kelchain, no fifth stage
struct resources {
    kt::temp_dir dir;
    explicit resources(bool with_matrix = false);
    std::string file(const std::string& name) const { return dir.file(name); }
};

// The instantiation text whose five stage commands (without labels) and extra
// argument lines are given.
std::string instantiation(const std::vector<std::string>& commands, const std::vector<std::string>& extras);

// Makes name in dir a symbolic link to /dev/full: every write through it fails
// with "no space", while a removal or a rename only touches the link.
void link_full(const kt::temp_dir& dir, const std::string& name);

// Runs a program (of build/bin) in dir with the size of every file it writes
// limited to blocks * 512 bytes; SIGXFSZ is ignored, so a write past the limit
// fails with EFBIG instead of killing the process.
kt::run_result run_limited(int blocks, const std::string& program, const std::vector<std::string>& args,
                           const kt::temp_dir& dir, const std::string& input = "");

// True when the tests run as root, who reads files without read permission.
bool running_as_root();

// Makes name in dir unreadable: a directory of that name, or a file that
// holds bytes but has no permissions.
enum class unreadable { directory, no_permission };
void make_unreadable(const kt::temp_dir& dir, const std::string& name, unreadable how);
const char* describe(unreadable how);

}  // namespace rb
