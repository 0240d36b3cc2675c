// The parameters file of kelparse: key search, values, the file-name, tag-set
// and range rules, failures; and the key search and copy on a stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "analyse/parameters.h"
#include "corpus/lexicon.h"
#include "platform/stream.h"
#include "tests/support/records.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "text/ustring.h"

namespace {

// Runs a test inside a temporary directory, so that the file names in a
// parameters file are short and relative.
class in_temp_dir {
public:
    // The current directory is saved, falling back to "." if getcwd fails, then the test changes
    // into the temporary directory. The destructor body runs before the members are destroyed, so
    // the old directory is restored before dir goes away.
    in_temp_dir() {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~in_temp_dir() { EXPECT_EQ(chdir(old_.c_str()), 0); }
    kt::temp_dir dir;

private:
    std::string old_;
};

// A lexicon file with two entries. "walk" has two tags and "run" has one.
const std::string lexicon_file = kt::unicode_file("i000001 walk\tVB/60 NN/3\ni000002 run\tVB\n");

// "none" marks a null set. An empty set prints as "[]", so the two cases stay apart.
std::string tags_of(const lexicon_entry* e) {
    return e == nullptr ? "none" : "[" + kt::tags_of(*e) + "]";
}

std::string path_of(const char* p) { return p == nullptr ? "none" : p; }

struct loaded {
    parameters* p = nullptr;
    std::string out, err;
    ~loaded() { free_parameters(p); }
};

// params.txt is written in the current directory, which is the temporary one inside in_temp_dir.
// Both output streams are captured only around load_parameters.
void load(loaded& l, const std::string& params_bytes) {
    {
        // The inner block makes sure the file is closed before it is loaded.
        FILE* f = fopen("params.txt", "wb");
        fwrite(params_bytes.data(), 1, params_bytes.size(), f);
        fclose(f);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    l.p = load_parameters("params.txt");
    l.out = testing::internal::GetCapturedStdout();
    l.err = testing::internal::GetCapturedStderr();
}

// Only lexicon-1 is set. Every other pointer stays null, and the range keeps its defaults of 0000
// to FFFF.
TEST(Parameters, OneLexiconKeyAlone) {
    in_temp_dir t;
    t.dir.write("lex.txt", lexicon_file);
    loaded l;
    load(l, kt::unicode_file("lexicon-1:lex.txt"));  // no CR LF after the last line
    ASSERT_NE(l.p, nullptr) << l.err;
    EXPECT_EQ(path_of(l.p->lexicon1_path), "lex.txt");
    ASSERT_NE(l.p->lexicon1, nullptr);
    auto run = kt::ustr(u"run");
    EXPECT_GE(l.p->lexicon1->find(run.data()), 0);
    EXPECT_EQ(l.p->lexicon2, nullptr);
    EXPECT_EQ(l.p->lexicon2_path, nullptr);
    EXPECT_EQ(l.p->affixlist, nullptr);
    EXPECT_EQ(l.p->defaultset, nullptr);
    EXPECT_EQ(l.p->numberset, nullptr);
    EXPECT_EQ(l.p->formulaset, nullptr);
    EXPECT_EQ(l.p->outrangeset, nullptr);
    EXPECT_EQ(l.p->bottom_of_range, 0x0000);
    EXPECT_EQ(l.p->top_of_range, 0xFFFF);
    EXPECT_EQ(l.out + l.err, "");
    // The test expects no stream still open once the load returns.
    EXPECT_EQ(open_stream_count(), 0) << "the parameters file is closed";
}

TEST(Parameters, KeysAndValues) {
    struct value_case {
        const char* name;
        std::string text;  // after the mark; "\n" becomes CR LF
        std::string lexicon1, lexicon2, affixlist;
        std::string defaultset, numberset, formulaset, outrangeset;
    };
    // Each key is searched for from the start of the file, and its first occurrence wins, even
    // inside another key's value. A lexicon-1 value runs to CR LF and so includes "formulaset:F".
    // The formulaset search then finds F there before G.
    const std::vector<value_case> cases = {
        {"first occurrence from the start counts", "numberset:B\nlexicon-1:lex.txt\nlexicon-1:other.txt\nnumberset:A\n",
         "lex.txt", "none", "none", "none", "[B]", "none", "none"},
        {"a key after other text on its line", "Here: defaultset:X Y/5\n", "none", "none", "none", "[X Y/5]", "none",
         "none", "none"},
        {"NULL switches a file stage off", "lexicon-1:NULL\naffixlist:NULL\n", "none", "none", "none", "none", "none",
         "none", "none"},
        {"NULL is a tag for a tag set", "defaultset:NULL\n", "none", "none", "none", "[NULL]", "none", "none", "none"},
        {"an empty tag-set value gives an empty set", "numberset:\n", "none", "none", "none", "none", "[]", "none",
         "none"},
        {"a key inside an earlier value is found there", "lexicon-1:lex.txtformulaset:F\nformulaset:G\n",
         "lex.txtformulaset:F", "none", "none", "none", "none", "[F]", "none"},
        {"the order of the keys does not matter", "outrangeset:O\naffixlist:aff.txt\nlexicon-2:lex.txt\n", "none",
         "lex.txt", "aff.txt", "none", "none", "none", "[O]"},
        {"keys are case-sensitive", "Defaultset:X\nDEFAULTSET:Y\n", "none", "none", "none", "none", "none", "none",
         "none"},
    };
    for (const auto& c : cases) {
        in_temp_dir t;
        t.dir.write("lex.txt", lexicon_file);
        // This oddly named file exists because, in one case, the whole text "lex.txtformulaset:F"
        // becomes the lexicon-1 file name.
        t.dir.write("lex.txtformulaset:F", lexicon_file);
        t.dir.write("aff.txt", kt::unicode_file("i000001 #s\tNNS\ni000002 #ing\tVBG\n"));
        loaded l;
        load(l, kt::unicode_file(c.text));
        ASSERT_NE(l.p, nullptr) << c.name << ": " << l.err;
        EXPECT_EQ(path_of(l.p->lexicon1_path), c.lexicon1) << c.name;
        EXPECT_EQ(path_of(l.p->lexicon2_path), c.lexicon2) << c.name;
        EXPECT_EQ(path_of(l.p->affixlist_path), c.affixlist) << c.name;
        EXPECT_EQ(l.p->lexicon1 != nullptr, c.lexicon1 != "none") << c.name;
        EXPECT_EQ(l.p->lexicon2 != nullptr, c.lexicon2 != "none") << c.name;
        EXPECT_EQ(l.p->affixlist != nullptr, c.affixlist != "none") << c.name;
        EXPECT_EQ(tags_of(l.p->defaultset), c.defaultset) << c.name;
        EXPECT_EQ(tags_of(l.p->numberset), c.numberset) << c.name;
        EXPECT_EQ(tags_of(l.p->formulaset), c.formulaset) << c.name;
        EXPECT_EQ(tags_of(l.p->outrangeset), c.outrangeset) << c.name;
    }
}

// The text is written with its own byte-order mark. utf16le keeps \n and \r as single units,
// unlike unicode_file.
TEST(Parameters, ValueRunsToCrLfOnly) {
    in_temp_dir t;
    loaded l;
    // A lone LF and a lone CR belong to the value (here they separate tags);
    // the value ends at the CR LF pair.
    load(l, kt::utf16le("\uFEFFdefaultset:A\nB\rC\r\nD\r\n"));
    ASSERT_NE(l.p, nullptr);
    // D follows the CR LF pair, so it is not part of the value.
    EXPECT_EQ(tags_of(l.p->defaultset), "[A B C]");
}

// The order is by length, longest first: "#ing" has 4 units, "un#" 3, "#s" 2 and "#" 1.
TEST(Parameters, AffixlistIsSortedLongestFirst) {
    in_temp_dir t;
    t.dir.write("aff.txt", kt::unicode_file("i1 #s\tA\ni2 #ing\tB\ni3 un#\tC\ni4 #\tD\n"));
    loaded l;
    load(l, kt::unicode_file("affixlist:aff.txt\n"));
    ASSERT_NE(l.p, nullptr);
    std::u16string order;
    for (const lexicon_entry* e = l.p->affixlist; e != nullptr; e = e->next) order += kt::u16(e->wordform) + u" ";
    EXPECT_EQ(order, u"#ing un# #s # ");
}

TEST(Parameters, RangeBounds) {
    struct range_case {
        std::string text;
        unsigned bottom, top;
    };
    // A bound is taken only from exactly four hex digits right after the colon, in either case. A
    // blank, a non-hex unit, fewer than four units or an empty value leave the default. A fifth
    // unit is ignored, so "01000" gives 0100. A top below the bottom is accepted as it stands.
    const std::vector<range_case> cases = {
        {"bottom-of-range:0900\n", 0x0900, 0xFFFF},
        {"top-of-range:097f and more\n", 0x0000, 0x097F},
        {"bottom-of-range: 0900\n", 0x0000, 0xFFFF},
        {"top-of-range:09G0\n", 0x0000, 0xFFFF},
        {"bottom-of-range:aBcD\ntop-of-range:FFFE\n", 0xABCD, 0xFFFE},
        {"bottom-of-range:09\ntop-of-range:0\n", 0x0000, 0xFFFF},      // fewer than four units
        {"bottom-of-range:\ntop-of-range:", 0x0000, 0xFFFF},           // empty values
        {"top-of-range:0100", 0x0000, 0x0100},                         // last line without CR LF
        {"bottom-of-range:01000\ntop-of-range:0000\n", 0x0100, 0x0000},  // only four units count
    };
    for (const auto& c : cases) {
        in_temp_dir t;
        loaded l;
        load(l, kt::unicode_file(c.text));
        ASSERT_NE(l.p, nullptr) << c.text;
        EXPECT_EQ(l.p->bottom_of_range, c.bottom) << c.text;
        EXPECT_EQ(l.p->top_of_range, c.top) << c.text;
    }
}

// Every case must return null, with nothing on standard output and no stream left open.
TEST(Parameters, Failures) {
    struct failure_case {
        const char* name;
        std::string params;  // bytes of params.txt; "" for no file at all
        std::string err;
    };
    // One unit over the 275-unit limit on a value. The next test shows that exactly 275 units are
    // accepted.
    const std::string long_name(276, 'x');
    const std::vector<failure_case> cases = {
        {"no parameters file", "", "There was an error opening params.txt. Output may contain errors.\n"},
        {"not a Unicode file", kt::unicode_file_nobom("lexicon-1:lex.txt\n"),
         "File params.txt is not recognised as Unicode! Output may contain errors.\n"},
        {"a lexicon file missing", kt::unicode_file("lexicon-2:missing.txt\n"),
         "There was an error opening missing.txt. Output may contain errors.\n"},
        {"an empty file name", kt::unicode_file("lexicon-2:\n"), "There was an error opening . Output may contain errors.\n"},
        {"a blank before the file name", kt::unicode_file("lexicon-1: lex.txt\n"),
         "There was an error opening  lex.txt. Output may contain errors.\n"},
        {"a lexicon without entries", kt::unicode_file("lexicon-1:empty.txt\n"), ""},
        {"an affixlist not Unicode", kt::unicode_file("affixlist:plain.txt\n"),
         "Specified lexicon source file not recognised as Unicode!"},
        {"a file name over 275 units", kt::unicode_file("lexicon-1:" + long_name + "\n"),
         "The value of lexicon-1: in params.txt is longer than 275 units!\n"},
        {"a tag-set text over 275 units", kt::unicode_file("defaultset:" + long_name + "\n"),
         "The value of defaultset: in params.txt is longer than 275 units!\n"},
    };
    for (const auto& c : cases) {
        in_temp_dir t;
        t.dir.write("lex.txt", lexicon_file);
        t.dir.write("empty.txt", kt::unicode_file(""));
        t.dir.write("plain.txt", kt::unicode_file_nobom("i1 a\tB\n"));
        loaded l;
        // With no file to write, load would create one, so load_parameters is called directly and
        // only standard error is captured.
        if (c.params.empty()) {
            testing::internal::CaptureStderr();
            l.p = load_parameters("params.txt");
            l.err = testing::internal::GetCapturedStderr();
        } else {
            load(l, c.params);
        }
        EXPECT_EQ(l.p, nullptr) << c.name;
        EXPECT_EQ(l.err, c.err) << c.name;
        EXPECT_EQ(l.out, "") << c.name;
        EXPECT_EQ(open_stream_count(), 0) << c.name;
    }
}

TEST(Parameters, LongRangeValueAndValuesOfExactly275Units) {
    in_temp_dir t;
    std::string tags;
    while (tags.size() < 275) tags += "T ";
    // "T " repeated and cut to 275 units gives 138 tags, the last one at unit 274.
    tags.resize(275);
    loaded l;
    // Four digits followed by 400 blanks still give the top bound, since only the first four units
    // count.
    load(l, kt::unicode_file("top-of-range:00FF" + std::string(400, ' ') + "\ndefaultset:" + tags + "\n"));
    ASSERT_NE(l.p, nullptr) << l.err;
    EXPECT_EQ(l.p->top_of_range, 0x00FF);
    ASSERT_NE(l.p->defaultset, nullptr);
    // Checks that the 25th tag of the long value was stored whole.
    EXPECT_EQ(kt::u16(l.p->defaultset->tags[24]), u"T");
}

// ---- the key search and copy on a stream ----

stream open_text(const kt::temp_dir& d, const std::string& bytes) {
    // Writes the bytes as in.txt and opens them for reading as a stream.
    d.write("in.txt", bytes);
    return open_stream(d.file("in.txt").c_str(), "rb");
}

TEST(SeekKey, StandsRightAfterTheKey) {
    struct seek_case {
        std::string text;
        const char* key;
        key_result result;
        unit next;  // the unit read after the search
    };
    // The search leaves the stream just past the key, even after a partial match as in "ababc:".
    // An empty key is found at once without reading anything.
    const std::vector<seek_case> cases = {
        {"abc:def", "abc:", key_result::found, u'd'},
        {"xxabc:d", "abc:", key_result::found, u'd'},
        {"ababc:d", "abc:", key_result::found, u'd'},
        {"abc", "abc", key_result::found, end_of_file_unit},
        {"ab", "abc", key_result::not_found, end_of_file_unit},
        {"", "a", key_result::not_found, end_of_file_unit},
        {"xy", "", key_result::found, u'x'},
    };
    for (const auto& c : cases) {
        kt::temp_dir d;
        stream in = open_text(d, kt::utf16le(c.text));
        EXPECT_EQ(seek_key_ascii(in, c.key), c.result) << c.text << " / " << c.key;
        // The next unit read shows where the search left the stream.
        EXPECT_EQ(read_unit(in), c.next) << c.text << " / " << c.key;
        close_stream(in);
    }
    // A stored unit FFFF ends the search like the end of the file.
    kt::temp_dir d;
    // The two bytes 0xFF 0xFF form the unit FFFF in little-endian order, placed before "key".
    stream in = open_text(d, kt::utf16le("a") + std::string("\xFF\xFF", 2) + kt::utf16le("key"));
    auto key = kt::ustr(u"key");
    EXPECT_EQ(seek_key(in, key.data()), key_result::not_found);
    close_stream(in);
}

TEST(CopyUntilKey, CopiesUpToAndIncludingTheKey) {
    struct copy_case {
        std::string text;
        const char* key;
        key_result result;
        std::string copied;
        std::string rest;
    };
    // The key itself is copied. When the key is missing, the copy takes everything to the end of
    // the file. An empty key copies nothing.
    const std::vector<copy_case> cases = {
        {"hello KEY: world", "KEY:", key_result::found, "hello KEY:", " world"},
        {"KEY:x", "KEY:", key_result::found, "KEY:", "x"},
        {"no key here", "KEY:", key_result::not_found, "no key here", ""},
        {"KE", "KEY:", key_result::not_found, "KE", ""},
        {"", "KEY:", key_result::not_found, "", ""},
        {"abc", "", key_result::found, "", "abc"},
        {std::string("a\0b", 3), "b", key_result::found, std::string("a\0b", 3), ""},  // a 0000 unit is copied too
    };
    for (const auto& c : cases) {
        kt::temp_dir d;
        stream in = open_text(d, kt::utf16le(c.text));
        stream out = open_stream(d.file("out.txt").c_str(), "wb");
        EXPECT_EQ(copy_until_key_ascii(in, out, c.key), c.result) << c.text;
        std::string rest;
        // Each unit is cast to char, which holds for the single-byte texts of these cases.
        for (unit u; (u = read_unit(in)) != end_of_file_unit;) rest += static_cast<char>(u);
        close_stream(in);
        close_stream(out);
        EXPECT_EQ(d.read("out.txt"), kt::utf16le(c.copied)) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(CopyUntilKey, AFailedWriteGivesTwo) {
    kt::temp_dir d;
    stream in = open_text(d, kt::utf16le("abcdef"));
    stream out = open_stream(d.file("out.txt").c_str(), "wb");
    // The output is closed before the copy, so the copy writes to a closed handle.
    close_stream(out);  // a dead handle: every write fails
    testing::internal::CaptureStderr();
    EXPECT_EQ(copy_until_key_ascii(in, out, "cd"), key_result::write_failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "There was an error writing to [unknown output file]. Output may contain errors.\n");
    // The test expects no stream open after the failed write, although it never closes in itself.
    EXPECT_EQ(open_stream_count(), 0);
}

}  // namespace
