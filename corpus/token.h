// corpus/token.h: the token record and the token file.
//
// A token record holds one token/tag line of a token file: sentence number,
// word number, the token's text, the user code of the stage that last set its
// tags, and up to 25 candidate tags with optional probabilities. Every text
// field is a ustring whose terminator lies within the field's fixed width; the
// reader keeps the first 99 units of an over-long word form and the first 9 of
// an over-long tag and passes over the rest of that field.
//
// Token/tag line: "s" sentence_no " " "w" word_no " " wordform TAB user_code " "
// then the tags up to the first empty slot, one blank between two, each
// followed by "/" and its probability when that is not 0; then CR LF.
//
// Ownership: a record holds no pointers. new_token, copy_token and load_token
// give a heap block (std::malloc) that the receiver owns and releases with
// std::free (or through token_ptr). Constructors never return null: on
// exhausted memory they print err_memory and make the fatal stop.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/stream.h"
#include "text/ustring.h"

inline constexpr int sentence_no_width = 8;  // units, terminator included (7 + 1)
inline constexpr int word_no_width = 8;      // units, terminator included (7 + 1)
inline constexpr int wordform_width = 100;   // units, terminator included (99 + 1)
inline constexpr int user_code_width = 4;    // units, terminator included (3 + 1)
inline constexpr int tag_slots = 25;         // tag slots of a token or an entry
inline constexpr int tag_width = 10;         // units per slot, terminator included (9 + 1)

struct token {
    unit sentence_no[sentence_no_width];  // text, never converted to a number
    unit word_no[word_no_width];          // text, never converted to a number
    unit wordform[wordform_width];        // may hold blanks, never a TAB
    unit user_code[user_code_width];
    unit tags[tag_slots][tag_width];      // the list ends at the first empty slot
    std::uint8_t probs[tag_slots];        // percent for the tag in the same slot; 0 means none
};

// A new record: every text field empty, all slots empty, all probabilities 0.
token* new_token();
// A new record with every field of t (all 25 slots, all 25 probabilities).
// No program of the suite calls this.
token* copy_token(const token* t);
// Empties all 25 tag slots and sets all probabilities to 0; other fields stay.
void clear_token_tags(token* t);
// 1 when any of the 25 slots holds exactly tag (so "" matches an empty slot), else 0.
// No program of the suite calls this.
int token_has_tag(const token* t, const unit* tag);
// 1 when the first slot holds exactly "NULL", else 0. Inline: every stage
// asks it of every token.
inline int token_is_null(const token* t) {
    const unit* s = t->tags[0];
    return s[0] == u'N' && s[1] == u'U' && s[2] == u'L' && s[3] == u'L' && s[4] == 0;
}

// Reads the next token/tag line from in, passing over every line that does not
// begin with "s" (comment lines, empty lines, others) and a FEFF at a line
// start. Gives a new record, or null when the data has ended: end of the file,
// or a line that begins with "s" but is no token/tag line. A failed step back
// of the stream is a fatal stop ("File rewind error in load_token, program
// aborts!"). The caller tests the byte-order mark before the first call.
token* load_token(stream in);
// The same into the caller's record t, which it empties first: true when a
// record was read, false when the data has ended (t then holds no record).
bool read_token(token* t, stream in);
// Appends one token/tag line to out with one write. 0 on success; on failure
// prints "Error writing token/tag line to file!", closes all open streams (out
// included) and gives 1. The caller writes the byte-order mark first.
int write_token(const token* t, stream out);
// The longest token/tag line in units: every field full, 25 tags each with a
// three-digit probability, CR LF.
inline constexpr unsigned token_line_max = 473;
// Puts the token/tag line of t, through its CR LF, into line (which holds
// token_line_max units) exactly as write_token writes it; gives its units.
unsigned format_token_line(const token* t, unit* line);
// Room for `units` units at the end of out's buffer where a writer can put a
// line together as units that lie there as in the file (a host that stores
// the low byte first, an even place), or null: the writer then puts the line
// together aside and writes it.
inline unit* unit_room(stream out, std::size_t units) {
    if constexpr (std::endian::native == std::endian::little) {
        unsigned char* room = stream_room(out, 2 * units);
        if (room && reinterpret_cast<std::uintptr_t>(room) % alignof(unit) == 0) return reinterpret_cast<unit*>(room);
    }
    return nullptr;
}
// The report of write_token on a line that could not be written: the message,
// all open streams closed, and 1. For writers that put many lines together.
int token_line_failed();

// Puts "/" and the probability v (1 to 255) in decimal, without leading
// zeros, at p, as a token/tag line holds it; gives the place after it.
constexpr unit* put_probability(unit* p, unsigned v) {
    *p++ = u'/';
    if (v >= 100) *p++ = static_cast<unit>(u'0' + v / 100);
    if (v >= 10) *p++ = static_cast<unit>(u'0' + v / 10 % 10);
    *p++ = static_cast<unit>(u'0' + v % 10);
    return p;
}

// A token/tag line read in place: where it lies in the buffer of its stream,
// valid until that stream is read again. Such a line is plain: it is the very
// line that write_token gives for its record.
struct token_line {
    const unsigned char* bytes = nullptr;  // from its "s" through its LF, low byte first; null: none
    unsigned units = 0;                    // units of the whole line
    unsigned form_at = 0, form_units = 0;  // where its word form lies in it, in units
    // Where its first tag begins, in units (at the CR when it has none), the
    // units of that tag and the number of its tags, as the reader found them.
    unsigned tags_at = 0;
    std::uint8_t first_tag_units = 0, n_tags = 0;
    // The bytes that the stream's buffer holds right after the line: they
    // may be read as long as the line may.
    std::size_t after = 0;
    // Where those bytes end.
    const unsigned char* readable_end() const { return bytes + 2 * std::size_t{units} + after; }
};
// Reads the next token/tag line as read_token does. When that line lies whole
// in the stream's buffer and is plain, it is read in place: *line tells where
// it lies and t is left alone. Otherwise t holds the record (as read_token
// gives it) and line->bytes is null. False when the data has ended.
bool read_token_in_place(token* t, token_line* line, stream in);
// Reads up to `most` token/tag lines in place at once, as that many calls
// of read_token_in_place would read them, as long as each next line lies
// whole in the stream's buffer and is plain: gives their number, 0 when the
// next line is no such line (the caller then reads it with
// read_token_in_place). The lines stay valid until the stream is read again.
unsigned read_token_lines(token_line* lines, unsigned most, stream in);
// The vector passes that give a line's masks: 16, 32 and 64 units at a time.
enum class mask_pass { narrow, wide, widest };
// Whether the processor has the pass.
bool has_mask_pass(mask_pass pass);
// Makes read_token_lines tell lines from the masks of the given pass where
// the processor has it: gives whether it is now used (else the pass is left
// as it was). By default the widest pass the processor has is used. For
// tests and benchmarks that read every way.
bool token_lines_pass(mask_pass pass);
// The same for a wider pass (on: the widest the processor has) or the
// narrow one: gives whether a wider pass is now used.
bool token_lines_wide(bool on);
// Reads every token/tag line of a stream in turn, as read_token_in_place
// does, taking the plain lines that lie whole in the buffer in runs of up to
// RunSize lines. A stage that works on a run as a whole takes what is left
// of it with rest() and take(); next() gives one line at a time.
template <unsigned RunSize = 64>
class token_line_reader {
public:
    explicit token_line_reader(stream in) : in_(in) {}
    // The lines of the run not yet taken, a new run read when none is left;
    // 0 when the next line is no plain line that lies whole in the buffer
    // (next() then reads it alone). They stay valid until the stream is read
    // again: until they are all taken and more are asked for.
    unsigned rest(const token_line*& lines) {
        if (taken_ == read_ && !single_) {
            taken_ = 0;
            read_ = read_token_lines(run_, RunSize, in_);
            single_ = read_ == 0;
        }
        lines = run_ + taken_;
        return read_ - taken_;
    }
    void take(unsigned n) { taken_ += n; }
    // The next line as read_token_in_place(t, line, in) gives it, without
    // a copy: the line where the reader holds it (valid as the lines of a
    // run are, and until next is called again), or null when the data has
    // ended.
    const token_line* next(token* t) {
        const token_line* at;
        if (rest(at) > 0) {
            ++taken_;
            return at;
        }
        single_ = false;
        return read_token_in_place(t, &alone_, in_) ? &alone_ : nullptr;
    }
    // The same into *line.
    bool next(token* t, token_line* line) {
        const token_line* at = next(t);
        if (!at) {
            line->bytes = nullptr;
            return false;
        }
        *line = *at;
        return true;
    }

private:
    stream in_;
    unsigned read_ = 0, taken_ = 0;  // lines of run_ read, and taken
    bool single_ = false;            // no run could be read: the next line is read alone
    token_line alone_;               // the last line read alone
    token_line run_[RunSize];
};
// The record of a line read in place, into t (emptied first).
void token_from_line(token* t, const token_line& line);
// Writes a line read in place to out exactly as write_token writes its record:
// one write, the same result and the same message on failure. Inline: a
// stage that copies lines as they stand calls it for most of them.
inline int write_token_line(const token_line& line, stream out) {
    return stream_write(line.bytes, 2, line.units, out) == line.units ? 0 : token_line_failed();
}

// The run of token/tag lines that restoration copies as they stand, from the
// start of the bytes [tagged, tagged + tagged_n) of the tagged file and
// [source, source + source_n) of the source: line by line as long as both
// next lines lie whole in their bytes, begin with "s", are plain (each would
// be read in place) and have identical word forms. Gives the bytes of the
// run in the tagged file and puts those of its source lines in *source_bytes.
std::size_t plain_line_run(const unsigned char* tagged, std::size_t tagged_n, const unsigned char* source,
                           std::size_t source_n, std::size_t* source_bytes);

// The lines (and FEFF units at a line start) that the token reader has passed
// over in this process so far, in every stream. Restoration asks it: where
// it is 0, no comment line lay where the reader stood.
std::uint64_t token_lines_passed_over();

// The ways the reader has of reading one token/tag line, for tests that
// compare them: a plain line told from bit masks of its units, the same
// masks from the wider or the widest vector pass (where the processor has
// it not, from the next narrower pass it has),
// a plain line scanned field by field, and any line unit by unit.
enum class line_scan { masks, wide_masks, widest_masks, fields, units };
// Reads the token/tag line that begins with the "s" at bytes (n bytes in all)
// the given way into the empty record t (with store; masks and fields store
// nothing without it): gives the bytes through its LF, or 0 when that way
// does not take it (not told plain; unit by unit: no token/tag line, or one
// that runs past the bytes). masks and fields note in *line where the line
// lies, as read_token_in_place does.
std::size_t scan_token_line(const unsigned char* bytes, std::size_t n, token* t, token_line* line, line_scan how,
                            bool store = true);

// Owner of one record for program-level code.
struct token_free {
    void operator()(token* t) const { std::free(t); }
};
using token_ptr = std::unique_ptr<token, token_free>;
