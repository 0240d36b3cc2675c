// Over-long fields through the stages: a markup span and a word of more than
// 99 units, written whole by verticalise, keep their first 99 units in every
// later stage; the markup token stays a markup token and the tokens after the
// long fields keep their own tags, up to kelchain's decisions.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

// The five stages run in turn in one temporary directory, each reading the file the stage before
// wrote; build_matrix alone reads corpus.txt (named in list.txt), and kelchain joins s.txt with
// the matrix it built.
TEST(LongFields, PassThroughVerticaliseKelparseKelsiftKelchain) {
    // Both are 120 units long, which is 21 more than the 99 that later stages keep.
    const std::string x120(120, 'x'), b120(120, 'b');
    const std::string markup = "<div class=\"" + x120 + "\">";
    // The markup begins with the 12 characters `<div class="`, so markup99 holds 87 x's and loses
    // the closing quote and bracket.
    const std::string markup99 = markup.substr(0, 99), b99(99, 'b');
    kt::temp_dir dir;
    dir.write("raw.txt", kt::unicode_file(markup + " The dog barks . The " + b120 + " dog barks ."));
    // The long b-word is not in this lexicon, so kelparse gives it the default set NN and marks it
    // KA9, as p.txt shows.
    dir.write("lex.txt", kt::unicode_file("i1 the\tDT\ni2 dog\tNN/60 VB/40\ni3 barks\tNNS/50 VBZ/50\ni4 .\tPUNC\n"));
    dir.write("params.txt", kt::unicode_file("lexicon-1:lex.txt\ndefaultset:NN\n"));
    // The rule removes VB from a word whose previous word is tagged NN; only the dog after the
    // long word qualifies.
    dir.write("rules.txt", kt::unicode_file("c ifprevtagis 1 NN\na delete VB\n"));
    dir.write("corpus.txt", kt::unicode_file("s1 w1 The\tX DT\ns1 w2 dog\tX NN\ns1 w3 barks\tX VBZ\ns1 w4 .\tX PUNC\n"
                                             "s2 w1 dogs\tX NNS\ns2 w2 bark\tX VB\ns2 w3 .\tX PUNC\n"));
    // The list is written as plain bytes, not through unicode_file.
    dir.write("list.txt", "corpus.txt\n");

    // Each stage's expected standard output; its standard error must be empty.
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string out;
    } stages[] = {
        {"verticalise", {"raw.txt", "v.txt"}, ""},
        {"kelparse", {"v.txt", "p.txt", "params.txt"}, ""},
        {"kelsift", {"p.txt", "s.txt", "rules.txt", "1", "W"}, "Kelsift has successfully loaded 1 rules (up to R01).\n"},
        {"build_matrix", {"list.txt", "m.bin"}, ""},
        {"kelchain", {"s.txt", "c.txt", "m.bin"}, ""},
    };
    // EXPECT rather than ASSERT, so a failing stage is reported by name and the later stages still
    // run on whatever it wrote.
    for (const auto& s : stages) {
        auto r = kt::run(s.program, s.args, dir);
        EXPECT_EQ(r.status, 0) << s.program;
        EXPECT_EQ(r.out, s.out) << s.program;
        EXPECT_EQ(r.err, "") << s.program;
    }
    // Verticalise keeps both long fields at their full 120 units.
    EXPECT_EQ(kt::unicode_text(dir.read("v.txt")),
              "s00001 w001 " + markup + "\t*VE NULL\n"
              "s00002 w001 The\t*KD \ns00002 w002 dog\t*KD \ns00002 w003 barks\t*KD \ns00002 w004 .\t*KD \n"
              "s00003 w001 The\t*KD \ns00003 w002 " + b120 + "\t*KD \n"
              "s00003 w003 dog\t*KD \ns00003 w004 barks\t*KD \ns00003 w005 .\t*KD \n");
    // From kelparse on, both long fields are cut to their first 99 units, and the markup line
    // keeps its *VE NULL tags.
    EXPECT_EQ(kt::unicode_text(dir.read("p.txt")),
              "s00001 w001 " + markup99 + "\t*VE NULL\n"
              "s00002 w001 The\tKA1 DT\ns00002 w002 dog\tKA1 NN/60 VB/40\n"
              "s00002 w003 barks\tKA1 NNS/50 VBZ/50\ns00002 w004 .\tKA1 PUNC\n"
              "s00003 w001 The\tKA1 DT\ns00003 w002 " + b99 + "\tKA9 NN\n"
              "s00003 w003 dog\tKA1 NN/60 VB/40\ns00003 w004 barks\tKA1 NNS/50 VBZ/50\ns00003 w005 .\tKA1 PUNC\n");
    // The rule sees the long word's NN and takes VB from the dog after it.
    EXPECT_EQ(kt::unicode_text(dir.read("s.txt")),
              "s00001 w001 " + markup99 + "\t*VE NULL\n"
              "s00002 w001 The\tKA1 DT\ns00002 w002 dog\tKA1 NN/60 VB/40\n"
              "s00002 w003 barks\tKA1 NNS/50 VBZ/50\ns00002 w004 .\tKA1 PUNC\n"
              "s00003 w001 The\tKA1 DT\ns00003 w002 " + b99 + "\tKA9 NN\n"
              "s00003 w003 dog\tR01 NN/60\ns00003 w004 barks\tKA1 NNS/50 VBZ/50\ns00003 w005 .\tKA1 PUNC\n");
    // Kelchain gives single KCH tags only to the KA1 words that had more than one tag, plus the
    // full stops; The, the long word and the dog narrowed by R01 keep their earlier tags.
    EXPECT_EQ(kt::unicode_text(dir.read("c.txt")),
              "s00001 w001 " + markup99 + "\t*VE NULL\n"
              "s00002 w001 The\tKA1 DT\ns00002 w002 dog\tKCH NN\ns00002 w003 barks\tKCH VBZ\ns00002 w004 .\tKCH PUNC\n"
              "s00003 w001 The\tKA1 DT\ns00003 w002 " + b99 + "\tKA9 NN\n"
              "s00003 w003 dog\tR01 NN/60\ns00003 w004 barks\tKCH VBZ\ns00003 w005 .\tKCH PUNC\n");
}

}  // namespace
