// Lexicon entries, tag transfer into tokens, lexicon files.
#include <string>

#include "tests/corpus/corpus_fixture.h"

namespace {

// Returns kt::utf16le of s unchanged; cases use it instead of crlf when they spell out their own
// line ends or leave the last line without one.
std::string u(const std::string& s) { return kt::utf16le(s); }
// Gives the body without a mark, because load_and_save puts its own mark in front of every body.
std::string crlf(const std::string& s) { return kt::unicode_file_nobom(s); }

// Loads the bytes (after a mark) and saves them again, with or without values.
std::string load_and_save(const kt::temp_dir& dir, const std::string& body, int probabilities) {
    // The mark goes first because load_lexicon rejects a file without it, as the "no mark" case in
    // NothingToLoad shows.
    dir.write("lex.txt", "\xFF\xFE" + body);
    // A body with no usable entry loads as null; save_lexicon still writes the file for null,
    // holding only the mark (see SaveNullAndFailures).
    lexicon_ptr lex(load_lexicon(dir.file("lex.txt").c_str()));
    // With probabilities nonzero each tag is written as TAG/count, with 0 for a tag that had no
    // value; with zero only the tags are written, as the first two cases show.
    EXPECT_EQ(save_lexicon(lex.get(), dir.file("out.txt").c_str(), probabilities), 0);
    // Decodes the saved bytes with kt::unicode_text, so each case can be compared with a plain
    // string.
    return kt::unicode_text(dir.read("out.txt"));
}

TEST(LexiconFile, LoadAndSave) {
    // w120 is longer than the word-form field and w99 is what remains of it, so the field holds 99
    // units.
    const std::string w120(120, 'w'), w99(99, 'w');
    // A comment line of 5000 units, far longer than any field, followed by one real entry; only
    // that entry may survive.
    std::string long_line(5000, 'x');
    long_line.insert(0, "#");
    long_line += "\ni1 a\tNN\n";
    // Each case holds a name for the trace, the body without its mark, the flag passed to
    // save_lexicon, and the decoded text expected back.
    const struct {
        const char* what;
        std::string body;
        int probabilities;
        std::string expected;
    } cases[] = {
        {"values kept", crlf("i000007 ad hoc\tJJ/12 RB/3\n"), 1, "i000007 ad hoc\tJJ/12 RB/3\n"},
        {"values left out", crlf("i000007 ad hoc\tJJ/12 RB/3\n"), 0, "i000007 ad hoc\tJJ RB\n"},
        {"one digit, then a tag without value", crlf("i1 x\tNN/5 JJ\n"), 1, "i1 x\tNN/5 JJ/0\n"},
        {"three-digit count", crlf("i1 x\tNN/100 JJ\n"), 1, "i1 x\tNN/10\n"},
        {"no tags", crlf("i000001 walk\t\n"), 1, "i000001 walk\t\n"},
        {"empty slot ends the list", crlf("i1 x\tA  B\n"), 0, "i1 x\tA\n"},
        {"last line without CR LF", u("i1 a\tNN\r\ni2 b\tJJ/42"), 1, "i1 a\tNN/0\ni2 b\tJJ/42\n"},
        {"one-digit count at the end is lost", u("i1 a\tJJ/4"), 1, "i1 a\tJJ/0\n"},
        {"other lines passed over", crlf("I1 no\tNN\n i2 no\tNN\n\n\xEF\xBB\xBFi3 yes\tNN\n"), 0, "i3 yes\tNN\n"},
        {"lone CR and LF stay in a passed-over line", u("#\ri9 no\tNN\n\r\ni1 a\tNN\r\n"), 0, "i1 a\tNN\n"},
        {"passed-over line of any length", crlf(long_line), 0,
         "i1 a\tNN\n"},
        {"empty word forms dropped", crlf("i000001 \t\ni000002 filled\tNN\ni3 \tJJ\n"), 0,
         "i000002 filled\tNN\n"},
        // An over-long field keeps its width and the rest of it is passed over.
        {"long word form", crlf("i1 " + w120 + "\tNN/5 JJ\ni2 b\tVB\n"), 1,
         "i1 " + w99 + "\tNN/5 JJ/0\ni2 b\tVB/0\n"},
        {"long word form without a TAB", crlf("i1 " + w120 + " NN\ni2 b\tVB\n"), 0,
         "i1 " + w99 + "\t\ni2 b\tVB\n"},
        {"end of file in a long word form", u("i1 " + w120), 0, "i1 " + w99 + "\t\n"},
        {"long tags", crlf("i1 le\tfw-at+nn-tl/50 NN/25 ABCDEFGHIJ/25\n"), 1,
         "i1 le\tfw-at+nn-/50 NN/25 ABCDEFGHI/25\n"},
        {"long tag ends the line", crlf("i1 le\tNN ABCDEFGHIJKL\ni2 b\tVB\n"), 0,
         "i1 le\tNN ABCDEFGHI\ni2 b\tVB\n"},
        {"long tag at the end of the file", u("i1 le\tNN ABCDEFGHIJKL"), 0, "i1 le\tNN ABCDEFGHI\n"},
        {"long id", crlf("i12345678word\tNN\n"), 0, "i1234567 word\tNN\n"},
        {"26 tags keep 25", crlf("i1 x\tA B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"), 0,
         "i1 x\tA B C D E F G H I J K L M N O P Q R S T U V W X Y\n"},
        {"end of file in the word form", u("i1 abc"), 0, "i1 abc\t\n"},
        {"end of file after a slash", u("i1 abc\tNN/"), 1, "i1 abc\tNN/0\n"},
        {"FFFF inside a passed-over line", crlf("# a\xEF\xBF\xBF" "b\ni1 a\tNN\n"), 0, "i1 a\tNN\n"},
    };
    // Every case gets its own temp_dir, so no file from one case is seen by the next; SCOPED_TRACE
    // adds the case name to any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        EXPECT_EQ(load_and_save(dir, c.body, c.probabilities), c.expected);
    }
}

// A line read where the stream's buffer ends, wherever it ends in the line,
// gives the entry that the same line gives alone.
TEST(LexiconFile, LinesAcrossTheEndOfTheBuffer) {
    // Each body holds one awkward line (counts, a tag without value, a long form without a TAB, a
    // form that runs on, an over-long tag with a count) followed by a plain line.
    const std::string bodies[] = {
        crlf("i000007 ad hoc\tJJ/12 RB/3\ni2 b\tVB\n"),
        crlf("i1 x\tNN/5 JJ\ni2 b\tVB/4\n"),
        crlf("i1 " + std::string(104, 'w') + " NN\ni2 b\tVB\n"),  // a long form without a TAB
        crlf("i1 a b\ni2 c\tNN\n"),                             // a form without a TAB runs on
        crlf("i1 le\tNN ABCDEFGHIJKL/7\ni2 b\tVB\n"),
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(kt::to_utf8(body));
        kt::temp_dir dir;
        // alone is the reference: the saved text of the body loaded by itself, away from any
        // buffer end.
        const std::string alone = load_and_save(dir, body, 1);
        // One file: the body once for every place of the buffer's end in it,
        // each time after a passed-over line that puts it k bytes before the
        // end of the next 64 KB of the file (the mark takes the first 2 bytes).
        std::string file, expected;
        // Room for roughly one buffer of bytes per value of k, so appending never reallocates in
        // the middle of building the file.
        file.reserve((body.size() / 2 + 2) * stream_detail::buf_size);
        // boundary is a byte offset in the written file, mark included; it starts one buffer in
        // and moves on by one buffer each round.
        std::size_t boundary = stream_detail::buf_size;
        // k steps one unit (2 bytes) at a time from 2 up to body.size() + 2. The body then starts
        // k bytes before the boundary, so the buffer ends after its first unit, after each later
        // unit, and, in the last round, one unit past its end.
        for (std::size_t k = 2; k <= body.size() + 2; k += 2, boundary += stream_detail::buf_size) {
            // All terms are even, so the division is exact. With buffer size B, an empty file and
            // k = 2: pad = (B - 4)/2 - 2 = B/2 - 4 units. The padding line takes 2 + 2(pad - 1) +
            // 4 = B - 4 bytes, so after the 2-byte mark the body starts at B - 2. pad must stay at
            // least 1, so each body has to be much shorter than a buffer.
            const std::size_t pad = (boundary - k - 2 - file.size()) / 2 - 2;  // units before CR LF
            file += u("#");
            // pad - 1 units follow the "#", so together with it the line has pad units before its
            // CR LF.
            file.append(2 * (pad - 1), 'x');  // the units 7878
            file += u("\r\n") + body;
            // Every copy must give the same entry as the body alone, so the expected text is alone
            // repeated once per round.
            expected += alone;
        }
        // ASSERT stops at the first body that differs, so one failure is not reported once for
        // every later body.
        ASSERT_EQ(load_and_save(dir, file, 1), expected);
    }
}

TEST(LexiconFile, FieldsAsRead) {
    kt::temp_dir dir;
    // unicode_file writes the mark, unlike unicode_file_nobom. The three lines carry normal
    // counts, a three-digit count, and counts made of units that are not digits.
    dir.write("lex.txt", kt::unicode_file("i000007 ad hoc\tJJ/12 RB/3\ni2 x\tNN/100 JJ\ni3 y\tA/b1 B/:\n"));
    lexicon_ptr lex(load_lexicon(dir.file("lex.txt").c_str()));
    ASSERT_TRUE(lex);
    const lexicon_entry* e = lex.get();
    // The id is stored without its leading 'i', and the word form keeps its inner blank because
    // only the TAB ends it.
    EXPECT_EQ(ct::u8(e->id), "000007");
    EXPECT_EQ(ct::u8(e->wordform), "ad hoc");
    EXPECT_EQ(ct::tags_of(*e), "JJ/12 RB/3");
    e = e->next;
    // Only two digits of 100 are kept, giving 10. tags_of stops at the empty slot 1, so the JJ in
    // slot 2 does not show.
    EXPECT_EQ(ct::tags_of(*e), "NN/10");
    EXPECT_EQ(ct::u8(e->tags[2]), "JJ");  // behind the empty slot
    // For A/b1, 'b' is 98 and 98 - 48 = 50, so the two units give 50 * 10 + 1 = 501.
    e = e->next;
    // Any unit stands for a digit, each difference as an unsigned 16-bit value.
    EXPECT_EQ(e->counts[0], ('b' - 48u) * 10 + 1);
    // For B/:, ':' is 58 and 58 - 48 = 10, so a single unit already yields 10.
    EXPECT_EQ(e->counts[1], 10u);
    // The third line is the last entry, so the list ends there.
    EXPECT_EQ(e->next, nullptr);
}

TEST(LexiconFile, NothingToLoad) {
    const struct {
        const char* what;
        std::string bytes;  // whole file; null name: not there at all
        std::string err;
    } cases[] = {
        {"mark alone", "\xFF\xFE", ""},
        {"blank template", kt::unicode_file("i000001 \t\ni000002 \t\n"), ""},
        {"no mark", kt::unicode_file_nobom("i1 a\tNN\n"), "Specified lexicon source file not recognised as Unicode!"},
        {"empty file", "", "Specified lexicon source file not recognised as Unicode!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        dir.write("lex.txt", c.bytes);
        // A second stream is held open to show whether a failed load closes only its own stream or
        // every stream of the process.
        stream held = open_stream(dir.file("held.txt").c_str(), "wb");
        testing::internal::CaptureStderr();
        // All four cases give null. "mark alone" and "blank template" fail silently, since neither
        // holds an entry with a word form.
        EXPECT_EQ(load_lexicon(dir.file("lex.txt").c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // A message means every stream of the process was closed.
        EXPECT_EQ(open_stream_count(), c.err.empty() ? 1 : 0);
        // This also closes held, so each case starts with no stream open.
        close_all_streams();
        (void)held;
    }
    kt::temp_dir dir;
    std::string missing = dir.file("missing.txt");
    testing::internal::CaptureStderr();
    // A missing file gives the open error instead, and unlike the Unicode message this one ends
    // with a newline.
    EXPECT_EQ(load_lexicon(missing.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + missing + ". Output may contain errors.\n");
}

// Counts are stored unsigned but written signed: 2147483648 comes out as -2147483648 and
// 4294967295 as -1.
TEST(LexiconFile, SaveWritesEachCountAsASignedDecimal) {
    kt::temp_dir dir;
    lexicon_ptr lex(new_entry());
    lexicon_entry* e = lex.get();
    // The counts cover zero, one and two digits, a large value, and the edges of the signed and
    // unsigned 32-bit ranges.
    const std::uint32_t counts[] = {0, 7, 10, 99, 720885, 2147483647u, 2147483648u, 4294967295u};
    for (int i = 0; i < 8; ++i) {
        // Slot i gets the one-letter tag 'A' + i, so slot 0 is A and slot 7 is H, matching the
        // order of counts.
        e->tags[i][0] = static_cast<unit>(u'A' + i);
        e->counts[i] = counts[i];
    }
    e->wordform[0] = u'x';
    // Gives the entry the id 000001, which starts the saved line.
    number_lexicon(e);
    EXPECT_EQ(save_lexicon(e, dir.file("out.txt").c_str(), 1), 0);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              "i000001 x\tA/0 B/7 C/10 D/99 E/720885 F/2147483647 G/-2147483648 H/-1\n");
}

TEST(LexiconFile, SaveNullAndFailures) {
    kt::temp_dir dir;
    // A null lexicon is not an error: the file is still created, the result is 0, and the file
    // holds only the mark.
    EXPECT_EQ(save_lexicon(nullptr, dir.file("null.txt").c_str(), 1), 0);
    EXPECT_EQ(dir.read("null.txt"), "\xFF\xFE");
    std::string bad = dir.file("no/such/dir.txt");
    // The held stream shows that a failed open closes every stream, as the last check confirms.
    stream held = open_stream(dir.file("held.txt").c_str(), "wb");
    (void)held;
    testing::internal::CaptureStderr();
    // An open failure returns 1 and prints the same message that load_lexicon prints for a missing
    // file.
    EXPECT_EQ(save_lexicon(nullptr, bad.c_str(), 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error opening " + bad + ". Output may contain errors.\n");
    EXPECT_EQ(open_stream_count(), 0);
}

TEST(LexiconFile, BlankTemplate) {
    kt::temp_dir dir;
    // A count of zero writes the mark and nothing else.
    make_blank_lexicon(dir.file("b0.txt").c_str(), 0);
    EXPECT_EQ(dir.read("b0.txt"), "\xFF\xFE");
    // n blank lines are written, numbered from 000001, each with an empty word form and no tags.
    make_blank_lexicon(dir.file("b3.txt").c_str(), 3);
    EXPECT_EQ(dir.read("b3.txt"), kt::unicode_file("i000001 \t\ni000002 \t\ni000003 \t\n"));
    // The template cannot be loaded back, because entries with empty word forms are dropped and
    // none is left.
    EXPECT_EQ(load_lexicon(dir.file("b3.txt").c_str()), nullptr);
    testing::internal::CaptureStdout();
    // This open error goes to standard output, while load_lexicon and save_lexicon report theirs
    // on standard error.
    make_blank_lexicon(dir.file("no/such.txt").c_str(), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening blank lexicon file!\n");
}

TEST(LexiconFile, Numbering) {
    kt::temp_dir dir;
    // The ids as read are 77, empty and 1234567; numbering must replace all three whatever they
    // held.
    dir.write("lex.txt", kt::unicode_file("i77 a\tNN\ni b\tNN\ni1234567 c\tNN\n"));
    lexicon_ptr lex(load_lexicon(dir.file("lex.txt").c_str()));
    // number_lexicon renumbers in list order from 000001, padded to six digits.
    number_lexicon(lex.get());
    // A null lexicon is accepted.
    number_lexicon(nullptr);
    std::string ids;
    for (lexicon_entry* e = lex.get(); e; e = e->next) ids += ct::u8(e->id) + ",";
    EXPECT_EQ(ids, "000001,000002,000003,");
}

// Builds one entry with the given (tag, count) pairs in slots 0, 1, ... and links it to next. The
// caller owns the result; lexicon_ptr frees it in these tests.
lexicon_entry* entry(const char* wordform, std::initializer_list<std::pair<const char*, std::uint32_t>> tags,
                     lexicon_entry* next = nullptr) {
    lexicon_entry* e = new_entry();
    ustrcpy(e->wordform, ct::us(wordform).data());
    int i = 0;
    for (auto [tag, count] : tags) {
        ustrcpy(e->tags[i], ct::us(tag).data());
        e->counts[i++] = count;
    }
    e->next = next;
    return e;
}

TEST(LexiconEntry, FindEntry) {
    // The list order is Walk/VB, walk/NN, walk/VB, so the match and its position can be told
    // apart.
    lexicon_ptr lex(entry("Walk", {{"VB", 1}}, entry("walk", {{"NN", 2}}, entry("walk", {{"VB", 3}}))));
    lexicon_entry* found = find_entry(ct::us("walk").data(), lex.get());
    ASSERT_NE(found, nullptr);
    // The scan starts at the head and the first exact match wins: the second entry, not the third.
    EXPECT_EQ(found, lex->next);
    // The match needs the same case and the whole form: "WALK" and the prefix "wal" both give
    // null.
    EXPECT_EQ(find_entry(ct::us("WALK").data(), lex.get()), nullptr);
    EXPECT_EQ(find_entry(ct::us("wal").data(), lex.get()), nullptr);
    lexicon_ptr only(entry("Walk", {}));
    EXPECT_EQ(find_entry(ct::us("walk").data(), only.get()), nullptr);
}

// find_entry on a null lexicon prints to standard output and ends the process with status 1.
TEST(LexiconEntryDeathTest, FindEntryInNullLexicon) {
    // Standard output joins standard error so the message can be matched.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            find_entry(ct::us("x").data(), nullptr);
        },
        testing::ExitedWithCode(1), "^find_entry was fed a null pointer, aborting program\n$");
}

TEST(LexiconEntry, CopyTagsToToken) {
    token_ptr t(new_token());
    ustrcpy(t->tags[0], ct::us("X").data());
    ustrcpy(t->tags[1], ct::us("Y").data());
    ustrcpy(t->tags[2], ct::us("Z").data());
    lexicon_ptr none(entry("a", {}));
    // An entry with no tags leaves the token's tags as they were.
    copy_entry_tags_to_token(t.get(), none.get());
    EXPECT_EQ(ct::tags_of(*t), "X Y Z");
    lexicon_ptr e(entry("a", {{"NN", 256}, {"JJ", 300}}));
    copy_entry_tags_to_token(t.get(), e.get());
    // Only the entry's two tags are copied, so Z in slot 2 stays. Counts keep their low byte: 256
    // gives 0, which tags_of omits, and 300 gives 44.
    EXPECT_EQ(ct::tags_of(*t), "NN JJ/44 Z");
}

TEST(LexiconEntry, MergeTagsIntoToken) {
    token_ptr t(new_token());
    ustrcpy(t->tags[0], ct::us("NN").data());
    t->probs[0] = 60;
    lexicon_ptr e(entry("a", {{"NN", 250}, {"JJ", 257}}));
    merge_entry_tags_into_token(t.get(), e.get());
    // For a tag the token already holds, the values add with the same wrap: 60 + 250 = 310 gives
    // 54. A new tag takes its count's low byte: 257 gives 1.
    EXPECT_EQ(ct::tags_of(*t), "NN/54 JJ/1");

    // A full token: values of tags it holds still add up, new tags are dropped.
    token_ptr full(new_token());
    // Fills every slot, T0 to T24, each with value 1, so there is no room for a new tag.
    for (int i = 0; i < tag_slots; ++i) {
        ustrcpy(full->tags[i], ct::us(ct::numbered("T", i)).data());
        full->probs[i] = 1;
    }
    lexicon_ptr more(entry("a", {{"NEW", 5}, {"T24", 5}, {"T0", 255}}));
    merge_entry_tags_into_token(full.get(), more.get());
    EXPECT_FALSE(token_has_tag(full.get(), ct::us("NEW").data()));
    EXPECT_EQ(full->probs[24], 6);
    // T0 shows the wrap for a held tag: 1 + 255 = 256 gives 0.
    EXPECT_EQ(full->probs[0], 0);
}

TEST(LexiconEntry, HasAndAddTag) {
    lexicon_ptr e(entry("a", {}));
    // 24 tags leave slot 24 as the only empty one.
    for (int i = 0; i < 24; ++i) ustrcpy(e->tags[i], ct::us(ct::numbered("T", i)).data());
    // An empty tag matches an empty slot, so this query tells whether the entry still has room.
    EXPECT_EQ(entry_has_tag(e.get(), ct::us("").data()), 1);
    EXPECT_EQ(entry_has_tag(e.get(), ct::us("T23").data()), 1);
    // A tag the entry already holds is not added a second time.
    add_tag_to_entry(e.get(), ct::us("T5").data());  // held already: nothing
    add_tag_to_entry(e.get(), ct::us("LAST").data());
    EXPECT_EQ(ct::u8(e->tags[24]), "LAST");
    // LAST took the last slot, so no empty slot is left.
    EXPECT_EQ(entry_has_tag(e.get(), ct::us("").data()), 0);
    add_tag_to_entry(e.get(), ct::us("FULL").data());
    // On a full entry a new tag is dropped.
    EXPECT_EQ(entry_has_tag(e.get(), ct::us("FULL").data()), 0);

    // The slot after the new tag is emptied, so a tag behind a gap drops out.
    lexicon_ptr g(entry("a", {{"A", 0}}));
    ustrcpy(g->tags[2], ct::us("C").data());
    add_tag_to_entry(g.get(), ct::us("B").data());
    EXPECT_EQ(ct::tags_of(*g), "A B");
    EXPECT_EQ(g->tags[2][0], 0);
    // An over-long tag is cut to the slot's 9 units.
    add_tag_to_entry(g.get(), ct::us("ABCDEFGHIJKL").data());
    EXPECT_EQ(ct::u8(g->tags[2]), "ABCDEFGHI");
}

TEST(LexiconEntry, CopyEntryKeepsLink) {
    lexicon_ptr lex(entry("a", {{"NN", 3}}, entry("b", {})));
    // copy_entry also copies the next pointer, so the copy shares the rest of the original list.
    lexicon_entry* c = copy_entry(lex.get());
    EXPECT_EQ(c->next, lex->next);
    EXPECT_EQ(ct::u8(c->wordform), "a");
    EXPECT_EQ(ct::tags_of(*c), "NN/3");
    // Only the copy itself is freed; the shared tail belongs to lex.
    std::free(c);
}

}  // namespace

namespace {

// The token that copy_entry_tags_to_token leaves, as "tags|probabilities".
std::string copied(const lexicon_entry* e) {
    token_ptr t{new_token()};
    copy_entry_tags_to_token(t.get(), e);
    return ct::tags_of(*t);
}

// The same view for entry number entry of a packed lexicon, so both forms can be compared as
// strings.
std::string copied(const packed_lexicon& lex, std::uint32_t entry) {
    token_ptr t{new_token()};
    lex.copy_tags_to_token(entry, t.get());
    return ct::tags_of(*t);
}

}  // namespace

TEST(PackedLexicon, HoldsWhatLoadLexiconReads) {
    const std::string w120(120, 'w');
    // Many entries, a form repeated far after its first entry, and a line
    // read unit by unit among them: the entries keep their order.
    std::string many;
    // The 60 lines use the form "again" at 7 and 50 and an empty slot at 30; the counts i % 100
    // stay at one or two digits.
    for (int i = 1; i <= 60; ++i) {
        const std::string form = i == 7 || i == 50 ? "again" : "w" + std::to_string(i);
        const std::string tags = i == 30 ? "A  B" : "T" + std::to_string(i) + "/" + std::to_string(i % 100);
        many += "i" + std::to_string(i) + " " + form + "\t" + tags + "\n";
    }
    const struct {
        const char* what;
        std::string body;
        // repeated is what has_repeated_forms must report for the body.
        bool repeated;
    } cases[] = {
        {"values", crlf("i000007 ad hoc\tJJ/12 RB/3\ni2 x\tNN/100 JJ\ni3 y\tA/b1 B/:\n"), false},
        {"empty slot ends the list", crlf("i1 x\tA  B\n"), false},
        {"empty word forms dropped", crlf("i000001 \t\ni000002 filled\tNN\ni3 \tJJ\n"), false},
        {"long fields", crlf("i1 " + w120 + "\tNN/5 JJ\ni2 le\tfw-at+nn-tl/50 ABCDEFGHIJKL\n"), false},
        {"26 tags keep 25", crlf("i1 x\tA B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"), false},
        {"no tags", crlf("i1 walk\t\ni2 run\tVB\n"), false},
        {"a repeated form finds its first entry", crlf("i1 a\tX\ni2 b\tY\ni3 a\tZ\n"), true},
        {"case counts", crlf("i1 a\tX\ni2 A\tY\n"), false},
        // Lines at the bounds of every field, and lines a little off the
        // usual shape, among usual ones.
        {"ids of 7 and 8 units", crlf("i1234567 a\tNN/5\ni12345678 b\tJJ\ni3 c\tRB\n"), false},
        {"forms of 99 and 100 units",
         crlf("i1 " + std::string(99, 'f') + "\tNN\ni2 " + std::string(100, 'g') + "\tJJ\ni3 c\tRB\n"), false},
        {"tags of 9 and 10 units", crlf("i1 x\tABCDEFGHI/7 ABCDEFGHIJ/8 C\ni2 y\tABCDEFGHIJ D\n"), false},
        {"counts of one and two digits", crlf("i1 x\tA/5 B/05 C/7\ni2 y\tD/99\ni3 z\tE/0 F/1\n"), false},
        {"a blank before the line end", crlf("i1 x\tNN/3 \ni2 y\tJJ \ni3 z\tRB\n"), false},
        {"25 tags, then a blank", crlf("i1 x\tA B C D E F G H I J K L M N O P Q R S T U V W X Y \ni2 y\tNN\n"), false},
        {"blanks and TABs inside fields", crlf("i1 a b\tN\tN X\ni2 c\tJJ\ti3 d\tRB\n"), false},
        {"many entries", crlf(many), true},
        {"a CR without LF", u("i1 a\tNN\rX\r\ni2 b\tJJ/4\r\ni3 c\tRB\r\n"), false},
        // The fields are read eight units at a time: lines whose ends and
        // odd units lie on either side of an eighth unit.
        {"fields at the edges of eight units",
         crlf("i123456 abcdefg\tNN\ni1234567 abcdefgh\tABCDEFGH/3\ni12 abcdefghi\tA/1 BCDEFGHI/22\n"
              "i1 abcdefghijklmno\tNN\ni1 abcdefghijklmnop\tJJ\ni1 abcdefghijklmnopq\tRB\n"), false},
        {"units 0 and FFFF and a lone LF in fields",
         u(std::string("i1 abcd\0efgh\tNN\r\ni2 abcdefg\xEF\xBF\xBFh\tJJ\r\ni3 c\tR\0B\r\ni4 ab\ncd\tNN\r\n"
                       "i5 a\tNN\xEF\xBF\xBF\r\ni6\0 b\tNN\r\ni7 c\tRB\r\n",
                       90)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        dir.write("lex.txt", "\xFF\xFE" + c.body);
        // full is the reference: the linked list load_lexicon reads from the same file.
        lexicon_ptr full(load_lexicon(dir.file("lex.txt").c_str()));
        packed_lexicon packed;
        ASSERT_TRUE(packed.load(dir.file("lex.txt").c_str()));
        EXPECT_EQ(packed.has_repeated_forms(), c.repeated);
        std::uint32_t k = 0;
        // Walks the list and the packed entries in step, with k as the packed index.
        for (const lexicon_entry* e = full.get(); e != nullptr; e = e->next, ++k) {
            ASSERT_LT(k, packed.size());
            EXPECT_EQ(ct::u8(packed.wordform(k)), ct::u8(e->wordform));
            EXPECT_EQ(copied(packed, k), copied(e));
            // For a repeated form find gives the first entry's index, so found == k exactly when
            // find_entry on the list returns this same entry.
            long found = packed.find(e->wordform);
            ASSERT_GE(found, 0);
            EXPECT_EQ(found == k, find_entry(e->wordform, full.get()) == e);
            token_ptr t{new_token()};
            // copy_found_tags must copy the tags of the entry find chose, which for a repeated
            // form is not always e.
            EXPECT_TRUE(packed.copy_found_tags(e->wordform, t.get()));
            EXPECT_EQ(ct::tags_of(*t), copied(packed, static_cast<std::uint32_t>(found)));
        }
        // Both readers must keep the same entries, with the same count.
        EXPECT_EQ(k, packed.size());
        // unpack rebuilds a linked list, which must match the packed entries one by one.
        lexicon_ptr unpacked(packed.unpack());
        k = 0;
        for (const lexicon_entry* e = unpacked.get(); e != nullptr; e = e->next, ++k) {
            EXPECT_EQ(ct::u8(e->wordform), ct::u8(packed.wordform(k)));
            EXPECT_EQ(copied(e), copied(packed, k));
        }
        EXPECT_EQ(k, packed.size());
    }
}

TEST(PackedLexicon, GrowsPastItsFirstRoom) {
    // Lines far shorter than the usual ones make the places outgrow the
    // size guessed from the file; entries added one by one grow the records
    // and the places from nothing. Every form keeps its entry and its tags.
    std::string body;
    lexicon_ptr list;
    {
        // The same 3000 forms are also built as a list by kt::lexicon_of; it is the reference for
        // both ways of filling a packed lexicon.
        std::vector<std::pair<std::u16string, std::u16string>> entries;
        for (int i = 0; i < 3000; ++i) {
            const std::string form = "x" + std::to_string(i);
            // Tags repeat as T0 to T6, while every form is distinct.
            const std::string tag = "T" + std::to_string(i % 7);
            body += "i" + std::to_string(i) + " " + form + "\t" + tag + "\n";
            entries.push_back({std::u16string(form.begin(), form.end()), std::u16string(tag.begin(), tag.end())});
        }
        list.reset(kt::lexicon_of(entries));
    }
    kt::temp_dir dir;
    dir.write("short.txt", kt::unicode_file(body));
    packed_lexicon loaded;
    ASSERT_TRUE(loaded.load(dir.file("short.txt").c_str()));
    packed_lexicon added;
    // add appends in list order, so packed index k is the k-th list entry.
    for (const lexicon_entry* e = list.get(); e != nullptr; e = e->next) added.add(e);
    for (const packed_lexicon* packed : {&loaded, &added}) {
        SCOPED_TRACE(packed == &loaded ? "loaded" : "added");
        ASSERT_EQ(packed->size(), 3000u);
        std::uint32_t k = 0;
        for (const lexicon_entry* e = list.get(); e != nullptr; e = e->next, ++k) {
            EXPECT_EQ(ct::u8(packed->wordform(k)), ct::u8(e->wordform));
            // No form repeats, so find must give exactly k.
            EXPECT_EQ(packed->find(e->wordform), static_cast<long>(k));
            token_ptr t{new_token()};
            EXPECT_TRUE(packed->copy_found_tags(e->wordform, t.get()));
            EXPECT_EQ(ct::tags_of(*t), copied(e));
        }
        // x3000 is one past the last form, so it is absent from both.
        auto absent = ct::us("x3000");
        EXPECT_EQ(packed->find(absent.data()), -1);
    }
}

TEST(PackedLexicon, FindAndAnswers) {
    packed_lexicon packed;
    auto none = ct::us("none");
    // An empty packed lexicon finds nothing.
    EXPECT_EQ(packed.find(none.data()), -1) << "empty";
    lexicon_ptr list(kt::lexicon_of({{u"a", u"X"}, {u"b", u"Y"}, {u"a", u"Z"}}));
    for (const lexicon_entry* e = list.get(); e != nullptr; e = e->next) packed.add(e);
    auto a = ct::us("a"), b = ct::us("b"), a_long = ct::us("aa");
    // Of the two "a" entries the first, index 0, is found.
    EXPECT_EQ(packed.find(a.data()), 0);
    EXPECT_EQ(packed.find(b.data()), 1);
    EXPECT_EQ(packed.find(a_long.data()), -1);
    EXPECT_EQ(packed.find(none.data()), -1);
    // set_answer(2) makes the form of entry 2 resolve to 2 instead of 0; other forms are
    // unaffected.
    packed.set_answer(2);
    EXPECT_EQ(packed.find(a.data()), 2);
    EXPECT_EQ(packed.find(b.data()), 1);
    token_ptr t{new_token()};
    t->tags[0][0] = u'Q';
    // A failed lookup returns false and leaves the token alone.
    EXPECT_FALSE(packed.copy_found_tags(a_long.data(), t.get()));
    EXPECT_EQ(ct::tags_of(*t), "Q") << "untouched";
    // On success the found tags replace the token's Q.
    EXPECT_TRUE(packed.copy_found_tags(a.data(), t.get()));
    EXPECT_EQ(ct::tags_of(*t), "Z") << "the answer set";
    EXPECT_FALSE(packed_lexicon{}.copy_found_tags(a.data(), t.get())) << "empty";
}

TEST(PackedLexicon, NothingToLoadAsLoadLexicon) {
    const struct {
        const char* what;
        std::string bytes;
        std::string err;
    } cases[] = {
        {"mark alone", "\xFF\xFE", ""},
        {"blank template", kt::unicode_file("i000001 \t\ni000002 \t\n"), ""},
        {"no mark", kt::unicode_file_nobom("i1 a\tNN\n"), "Specified lexicon source file not recognised as Unicode!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::temp_dir dir;
        dir.write("lex.txt", c.bytes);
        stream held = open_stream(dir.file("held.txt").c_str(), "wb");
        packed_lexicon packed;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(packed.load(dir.file("lex.txt").c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // As with load_lexicon, a message means every stream was closed, and a silent failure
        // leaves the held stream open.
        EXPECT_EQ(open_stream_count(), c.err.empty() ? 1 : 0);
        close_all_streams();
        (void)held;
    }
}

namespace {

// The lexicon as save_lexicon writes it with its counts.
std::string saved(const kt::temp_dir& dir, const lexicon_entry* lexicon) {
    // Compares two lexicons through the bytes save_lexicon writes, counts included, so arena
    // entries and listed entries can be checked against each other.
    EXPECT_EQ(save_lexicon(lexicon, dir.file("saved.txt").c_str(), 1), 0);
    return dir.read("saved.txt");
}

}  // namespace

TEST(EntryArena, LoadsWhatLoadLexiconReads) {
    // Enough entries for three blocks of the arena, with every kind of line.
    std::string body;
    // 6000 entries with counts k % 100 and one tag without a value.
    for (int k = 0; k < 6000; ++k) {
        body += "i" + std::to_string(k) + " w" + std::to_string(k) + "\tNN/" + std::to_string(k % 100) + " JJ\n";
        // When k % 1000 is 7, three more lines follow: one with an empty id and form, one that is
        // not an entry, and one with an over-long form.
        if (k % 1000 == 7) body += "i \t\nnot an entry\ni000001 long" + std::string(120, 'x') + "\tA B C\n";
    }
    // Two entries, the second without tags.
    const std::string second = "i1 a\tX/5\ni2 b\t\n";
    kt::temp_dir dir;
    dir.write("lex.txt", kt::unicode_file(body));
    dir.write("second.txt", kt::unicode_file(second));
    dir.write("nomark.txt", kt::unicode_file_nobom(second));
    dir.write("blank.txt", kt::unicode_file("i000001 \t\n"));
    lexicon_ptr full(load_lexicon(dir.file("lex.txt").c_str()));
    lexicon_ptr full_second(load_lexicon(dir.file("second.txt").c_str()));

    entry_arena arena;
    // This overload places the entries in the arena and returns the first of them.
    const lexicon_entry* first = load_lexicon(dir.file("lex.txt").c_str(), arena);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(saved(dir, first), saved(dir, full.get()));
    // Failed loads give back what they took; a later load keeps the first.
    const entry_arena::mark before = arena.position();
    testing::internal::CaptureStderr();
    // Without a mark the arena load fails with the same message as the plain load.
    EXPECT_EQ(load_lexicon(dir.file("nomark.txt").c_str(), arena), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Specified lexicon source file not recognised as Unicode!");
    // A blank template fails silently, just as it does for the plain load.
    EXPECT_EQ(load_lexicon(dir.file("blank.txt").c_str(), arena), nullptr);
    EXPECT_EQ(arena.position().blocks, before.blocks);
    EXPECT_EQ(arena.position().used, before.used);
    // A later load lands in the same arena after the first lexicon.
    const lexicon_entry* next = load_lexicon(dir.file("second.txt").c_str(), arena);
    EXPECT_EQ(saved(dir, next), saved(dir, full_second.get()));
    // The first lexicon is unchanged by the second load.
    EXPECT_EQ(saved(dir, first), saved(dir, full.get()));
}
