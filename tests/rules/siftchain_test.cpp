// kelsift's compact chain read from a file: the same records and the same
// written file as a token chain loaded from it, for plain lines whose user
// code and tags repeat after other forms and in other sentences, and for lines
// that are not plain (over-long fields, 26 tags, probabilities written oddly,
// empty slots, comment lines), and for plain lines of more than 255 units.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "rules/siftchain.h"
#include "rules/tokenchain.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"

namespace {

std::string token_file(std::mt19937& rng, int lines) {
    const char* const forms[] = {"the", "dog", "barks", "", "a b"};
    const char* const tails[] = {"KA1 DT/99 NNP", "KA1 NN/99",  "KA1 DT/99 NNP",    "R01 NN VB/40",
                                 "*KD NULL",      "KA1 ",       "KA1 NN/099",       "KA1 NN  VB",
                                 " NN",           "KA1 NN/7 X", "KA1 ABCDEFGHIJK", "KA1 DT/99 NNP"};
    std::string tags26 = "KA1", long25 = "KA1";
    for (int i = 0; i < 26; ++i) tags26 += " T" + std::to_string(i);
    for (int i = 0; i < 25; ++i) long25 += " ABCDEFGH" + std::to_string(i % 10) + "/255";
    std::string text = "\xEF\xBB\xBF/ heading\n";
    int sentence = 1;
    for (int i = 0; i < lines; ++i) {
        if (rng() % 5 == 0) ++sentence;
        if (rng() % 9 == 0) text += "/ comment\n";
        std::string form = rng() % 7 == 0 ? std::string(120, 'x') : forms[rng() % 5];
        std::string tail = rng() % 13 == 0 ? tags26 : rng() % 11 == 0 ? long25 : tails[rng() % 12];
        text += "s" + std::to_string(sentence) + " w" + std::to_string(1 + rng() % 12) + " " + form + "\t" + tail +
                "\n";
    }
    return text;
}

TEST(SiftChain, LoadsTheRecordsAndWritesTheFileOfATokenChain) {
    std::mt19937 rng(5);
    kt::temp_dir dir;
    for (int round = 0; round < 40; ++round) {
        dir.write("in.txt", kt::unicode_file(token_file(rng, 1 + static_cast<int>(rng() % 80))));
        std::string in = dir.file("in.txt");
        tokenlinks_ptr plain(load_tokenlinks(in.c_str()));
        sift_chain compact;
        ASSERT_TRUE(load_sift_chain(in.c_str(), compact));
        std::size_t i = 0;
        for (const tokenlink* l = plain.get(); l; l = l->next, ++i) {
            ASSERT_LT(i, compact.size());
            token t{};
            compact.fill(i, t);
            ASSERT_EQ(std::memcmp(&t, l->token, sizeof t), 0) << "round " << round << " token " << i;
        }
        ASSERT_EQ(i, compact.size());
        ASSERT_EQ(save_sift_chain(compact, dir.file("compact.txt").c_str()), 0);
        ASSERT_EQ(save_tokenlinks(plain.get(), dir.file("plain.txt").c_str()), 0);
        ASSERT_EQ(dir.read("compact.txt"), dir.read("plain.txt")) << "round " << round;
    }
}

// So many distinct user codes and tag lists that the reader and the writer
// stop keeping them part way through the file, and so many distinct word
// forms, the empty one among them, that their pool keeps the recent ones
// apart: every line still comes back as it was.
TEST(SiftChain, FilesOfManyDistinctTagListsReadAndWriteWhole) {
    kt::temp_dir dir;
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        std::string n = std::to_string(i);
        text += "s" + std::to_string(1 + i / 20) + " w" + std::to_string(i % 20) + " " + (i % 7 ? "form" + std::to_string(i % 20000) : "") +
                "\tK" + std::to_string(i % 97) + " A" + n + " B" + n + "/5 C" + n + "\n";
    }
    dir.write("in.txt", kt::unicode_file(text));
    sift_chain compact;
    ASSERT_TRUE(load_sift_chain(dir.file("in.txt").c_str(), compact));
    ASSERT_EQ(save_sift_chain(compact, dir.file("out.txt").c_str()), 0);
    EXPECT_EQ(dir.read("out.txt"), dir.read("in.txt"));
}

}  // namespace
