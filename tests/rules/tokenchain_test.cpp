// The token chain: loading a token file into links, saving it back, searching it.
#include <gtest/gtest.h>

#include "platform/stream.h"
#include "rules/tokenchain.h"
#include "tests/rules/fixtures.h"
#include "tests/support/runner.h"

namespace {

// The sample holds a comment line, a token whose wordform is "<p>", a "/>" line and a token that
// ends in a space after its code. The round trip below expects exactly three links, so the comment
// and "/>" lines make no link.
const char* const sample =
    "/ a comment\n"
    "s00001 w001 The\t*KD DT/80 NN/20\n"
    "s00001 w002 <p>\t*VE NULL\n"
    "/>\n"
    "s00001 w003 dog\tKA1 \n";

TEST(TokenChain, LoadsOneLinkPerTokenLineAndSavesThemBack) {
    kt::temp_dir d;
    d.write("in.txt", kt::unicode_file(sample));
    tokenlinks_ptr chain(load_tokenlinks(d.file("in.txt").c_str()));
    ASSERT_TRUE(chain);
    std::vector<tokenlink*> links;
    // Collects the links by following next, so that each prev pointer can be checked against the
    // order of the file.
    for (tokenlink* l = chain.get(); l; l = l->next) links.push_back(l);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]->prev, nullptr);
    EXPECT_EQ(links[1]->prev, links[0]);
    EXPECT_EQ(links[2]->prev, links[1]);
    EXPECT_EQ(rt::narrow(links[1]->token->wordform), "<p>");

    ASSERT_EQ(save_tokenlinks(chain.get(), d.file("out.txt").c_str()), 0);
    // The saved text is the three token lines in order, with the comment and "/>" lines gone and
    // the trailing space after KA1 kept.
    EXPECT_EQ(kt::unicode_text(d.read("out.txt")),
              "s00001 w001 The\t*KD DT/80 NN/20\n"
              "s00001 w002 <p>\t*VE NULL\n"
              "s00001 w003 dog\tKA1 \n");
    // The saved file starts with the bytes FF FE, the UTF-16 little-endian byte order mark.
    EXPECT_EQ(d.read("out.txt").substr(0, 2), "\xFF\xFE");
}

TEST(TokenChain, OneTokenHasNoNeighbours) {
    kt::temp_dir d;
    d.write("in.txt", kt::unicode_file("s1 w1 x\tKA1 NN\n"));
    tokenlinks_ptr chain(load_tokenlinks(d.file("in.txt").c_str()));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->prev, nullptr);
    EXPECT_EQ(chain->next, nullptr);
}

// Three inputs make load_tokenlinks return null: a file of only comments, which prints nothing; a
// file without the mark; and a missing file. The last two each print their own message to stderr.
TEST(TokenChain, NothingToLoad) {
    kt::temp_dir d;
    d.write("comments.txt", kt::unicode_file("/ only\n/ comments\n"));
    EXPECT_EQ(load_tokenlinks(d.file("comments.txt").c_str()), nullptr);

    d.write("nomark.txt", kt::unicode_file_nobom("s1 w1 x\tKA1 NN\n"));
    std::string name = d.file("nomark.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_tokenlinks(name.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "File " + name + " is not recognised as Unicode! Output may contain errors.\n");

    std::string missing = d.file("missing.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_tokenlinks(missing.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + missing + ". Output may contain errors.\n");
    // After the three failed loads, no stream opened by them is still open.
    EXPECT_EQ(open_stream_count(), 0);
}

TEST(TokenChain, SaveToAnUnopenableFileFails) {
    rt::chain ch({"a NN"});
    kt::temp_dir d;
    std::string name = d.file("no/such/dir.txt");
    testing::internal::CaptureStderr();
    // A path under a directory that does not exist makes save_tokenlinks return 1 and print the
    // opening error.
    EXPECT_EQ(save_tokenlinks(ch.first(), name.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + name + ". Output may contain errors.\n");
}

TEST(TokenChain, FindByEachField) {
    rt::chain ch({"the DT", "dog NN VB", "runs VBZ"});
    rt::set_field(ch.tok(1)->sentence_no, sentence_no_width, "00002");
    rt::set_field(ch.tok(1)->word_no, word_no_width, "007");
    rt::set_field(ch.tok(2)->user_code, user_code_width, "KA2");
    struct find_case {
        const char* value;
        unsigned selector;
        int expected;  // index of the link, -1 for none
    };
    // For selector 1, "NN" finds dog but its second tag "VB" does not, while selector 6 finds "VB"
    // there. The wordform selector 2 is case-sensitive, and selector 3 needs all of "00002", so
    // "2" finds nothing. "***" returns link 0, the first link whose user code was not set. "V#"
    // matches nothing, so '#' is not a wildcard.
    const find_case cases[] = {
        {"NN", 1, 1},  {"VB", 1, -1}, {"dog", 2, 1},   {"Dog", 2, -1}, {"00002", 3, 1}, {"2", 3, -1},
        {"007", 4, 1}, {"KA2", 5, 2}, {"***", 5, 0},  {"VB", 6, 1},   {"VBZ", 6, 2},  {"V#", 6, -1},
    };
    for (const auto& c : cases) {
        auto v = rt::u(c.value);
        tokenlink* got = find_tokenlink(v.data(), ch.first(), c.selector);
        // The value and selector are streamed into the message, so a failed case names itself.
        EXPECT_EQ(got, c.expected < 0 ? nullptr : ch.at(c.expected)) << c.value << " selector " << c.selector;
    }
}

TEST(TokenChainDeath, FindStopsOnBadArguments) {
    rt::chain ch({"a NN"});
    auto v = rt::u("NN");
    // A null chain and selector 7 each end the process with code 1 after printing its own message,
    // rather than returning null.
    EXPECT_EXIT(find_tokenlink(v.data(), nullptr, 1), ::testing::ExitedWithCode(1),
                "^Function find_tokenlink was invalidly passed a null pointer. Program aborts.\n$");
    EXPECT_EXIT(find_tokenlink(v.data(), ch.first(), 7), ::testing::ExitedWithCode(1),
                "^invalid comparison type in find_tokenlink! Abort abort abort.\n$");
}

}  // namespace
