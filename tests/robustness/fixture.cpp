// tests/robustness/fixture.cpp: the resources and the failing files.
#include "tests/robustness/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/utf16.h"

namespace rb {

// The failure messages the programs print, each built around the name as given to it.
std::string opening(const std::string& name) {
    return "There was an error opening " + name + ". Output may contain errors.\n";
}
std::string reading(const std::string& name) {
    return "There was an error reading from " + name + ". Output may contain errors.\n";
}
std::string writing(const std::string& name) {
    return "There was an error writing to " + name + ". Output may contain errors.\n";
}
std::string closing(const std::string& name) {
    return "There was an error closing " + name + ". Output may contain errors.\n";
}
std::string renaming(const std::string& name) {
    return "There was an error renaming " + name + ". Output may contian errors.\n";
}
std::string not_unicode(const std::string& name) {
    return "File " + name + " is not recognised as Unicode! Output may contain errors.\n";
}

namespace {

// Numbering gives 100 words a sentence: i=0 is s00001 w001, i=99 is s00001 w100, i=100 is s00002
// w001.
std::string numbered(int i, const std::string& rest) {
    char no[32];
    std::snprintf(no, sizeof no, "s%05d w%03d ", i / 100 + 1, i % 100 + 1);
    return no + rest;
}

}  // namespace

// A heading line, then each of five labels with its command on one line and its extras on the
// next; both vectors need at least five entries, since the indexes are not checked.
std::string instantiation(const std::vector<std::string>& commands, const std::vector<std::string>& extras) {
    static const char* const labels[] = {"tokenise: ", "analyse: ", "disambiguate: ", "decide: ", "output:  "};
    std::string text = "/ stages of the robustness tests\n";
    for (int i = 0; i < 5; ++i) text += labels[i] + commands[i] + "\n" + extras[i] + "\n";
    return text;
}

// Writes every input file into dir; with_matrix also runs build_matrix and throws if it fails, so
// no test runs without the matrix.
resources::resources(bool with_matrix) {
    std::string big, bigtok = "/ heading\n", bigtagged = "/ heading\n";
    // 20000 words alternating the (even i) and dog (odd i): 200 numbered sentences of 100 words in
    // bigtok and bigtagged.
    for (int i = 0; i < 20000; ++i) {
        big += i % 2 ? "dog " : "the ";
        bigtok += numbered(i, (i % 2 ? "dog" : "the") + std::string("\t*KD \n"));
        bigtagged += numbered(i, i % 2 ? "dog\tKA1 NN1 VVZ\n" : "the\tKA1 AT\n");
    }
    dir.write("raw.txt", kt::unicode_file("The dog runs.\n"));
    dir.write("big.txt", kt::unicode_file(big));
    dir.write("tok.txt", kt::unicode_file("/ heading\n"
                                          "s00001 w001 The\t*KD \n"
                                          "s00001 w002 dog\t*KD \n"
                                          "s00001 w003 runs\t*KD \n"
                                          "s00001 w004 .\t*KD \n"));
    dir.write("bigtok.txt", kt::unicode_file(bigtok));
    dir.write("tagged.txt", kt::unicode_file("/ heading\n"
                                             "s00001 w001 The\tKA1 AT\n"
                                             "s00001 w002 dog\tKA1 NN1 VVZ\n"
                                             "s00001 w003 runs\tKA1 VVZ NN1\n"
                                             "s00001 w004 .\tKA1 PUN\n"));
    dir.write("bigtagged.txt", kt::unicode_file(bigtagged));
    dir.write("tokrules.txt", kt::unicode_file("mergespace New|York\n"));
    dir.write("exc.lex", kt::unicode_file("i000001 U.S.\tNP1\n"));
    dir.write("lex.lex", kt::unicode_file("i000001 the\tAT/90\ni000002 dog\tNN1/60 VV0/40\n"));
    // This file has no final line feed.
    dir.write("def.txt", kt::unicode_file("NN1/50 JJ/50"));
    dir.write("params.txt", kt::unicode_file("lexicon-1:lex.lex\nlexicon-2:NULL\naffixlist:NULL\ndefaultset:NN1\n"));
    dir.write("rules.txt", kt::unicode_file("c IFTHISWORDIS dog\na select NN1\n"));
    std::string corpus;
    // The same four-word sentence three times, all numbered s00001.
    for (int i = 0; i < 3; ++i)
        corpus += "s00001 w001 the\tKA1 AT\ns00001 w002 dog\tKA1 NN1\ns00001 w003 runs\tKA1 VVZ\n"
                  "s00001 w004 .\tKA1 PUN\n";
    dir.write("corpus.tok", kt::unicode_file(corpus));
    // The list is written as plain bytes.
    dir.write("corpus.list", "corpus.tok\n");
    // Each stage runs the program at kt::program's path with the matching extras as its arguments;
    // the output stage is NULL.
    dir.write("inst.txt", instantiation({kt::program("verticalise"), kt::program("kelparse"), kt::program("kelsift"),
                                         kt::program("kelchain"), "NULL"},
                                        {"NULL", "params.txt", "rules.txt 1 W", "matrix.bin", "NULL"}));
    if (with_matrix) {
        auto r = kt::run("build_matrix", {"corpus.list", "matrix.bin"}, dir);
        if (r.status != 0) throw std::runtime_error("build_matrix failed: " + r.err);
    }
}

// Opening the link succeeds, but writes through it fail for lack of space.
void link_full(const kt::temp_dir& dir, const std::string& name) {
    if (::symlink("/dev/full", dir.file(name).c_str()) != 0) throw std::runtime_error("symlink failed");
}

// The shell ignores XFSZ, sets the file-size limit in blocks and execs the program with $0 as its
// path, so the status is the program's own and an over-limit write fails rather than kills.
kt::run_result run_limited(int blocks, const std::string& program, const std::vector<std::string>& args,
                           const kt::temp_dir& dir, const std::string& input) {
    std::vector<std::string> sh_args = {
        "-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"", kt::program(program)};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    return kt::run("/bin/sh", sh_args, dir, input);
}

// Root is not stopped by permission bits, so a mode-0 file is readable to it.
bool running_as_root() { return ::geteuid() == 0; }

// Any file already at the name is removed first (a failure is ignored), then a directory or a
// mode-0 token file is put in its place.
void make_unreadable(const kt::temp_dir& dir, const std::string& name, unreadable how) {
    std::string path = dir.file(name);
    std::remove(path.c_str());
    if (how == unreadable::directory) {
        if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
    } else {
        dir.write(name, kt::unicode_file("s00001 w001 the\tKA1 AT\n"));
        if (::chmod(path.c_str(), 0) != 0) throw std::runtime_error("chmod failed");
    }
}

// Text for the failure messages of the tests.
const char* describe(unreadable how) { return how == unreadable::directory ? "a directory" : "no read permission"; }

}  // namespace rb
