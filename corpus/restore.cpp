// corpus/restore.cpp: putting the comment lines of a source token file back
// into a rewritten one, through a temporary file that then takes its name.
#include "corpus/restore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "corpus/lexicon.h"
#include "corpus/token.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/messages.h"

namespace {

// The leading decimal number of a sentence or word number field (as atoi).
int field_number(const unit* s) {
    int i = 0;
    while (s[i] == u' ' || s[i] == u'\t') ++i;
    bool negative = false;
    if (s[i] == u'-' || s[i] == u'+') negative = s[i++] == u'-';
    int value = 0;
    for (; s[i] >= u'0' && s[i] <= u'9'; ++i) value = value * 10 + (s[i] - u'0');
    return negative ? -value : value;
}

// Copies a comment line of src to out, unit for unit through its LF; only the
// real end of the file cuts it short (a unit FFFF in it is text). The units
// that lie in the buffer of src go out in runs, as many writes of one unit
// each would put them. False when a write failed.
bool copy_comment_line(stream src, stream out) {
    for (;;) {
        std::size_t n;
        const unsigned char* b = stream_buffered(src, &n);
        std::size_t run = 0;
        bool line_end = false;
        while (run + 2 <= n && !line_end) {
            line_end = b[run] == '\n' && b[run + 1] == 0;
            run += 2;
        }
        if (run > 0) {
            stream_consume(src, run);
            if (stream_write(b, 1, run, out) != run) return false;
            if (line_end) return true;
            continue;
        }
        // A unit across the end of the buffer, or the end of the file.
        unit u;
        if (!unit_detail::try_read_unit(src, &u)) return true;
        unsigned char pair[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
        if (stream_write(pair, 2, 1, out) != 1) return false;
        if (u == u'\n') return true;
    }
}

// The word form of the record t, or of the line read in place, as a ustring.
const unit* wordform_of(const token& t, const token_line& line, unit* form) {
    if (!line.bytes) return t.wordform;
    const unsigned char* p = line.bytes + 2 * line.form_at;
    for (unsigned i = 0; i < line.form_units; ++i) form[i] = unit_at(p + 2 * i);
    form[line.form_units] = 0;
    return form;
}

// Whether two tokens, each a record or a line read in place, have identical
// word forms (ustrsame). A form read in place holds no terminator, so two of
// them are compared as they lie.
bool same_wordform(const token& a, const token_line& a_line, const token& b, const token_line& b_line) {
    if (a_line.bytes && b_line.bytes)
        return a_line.form_units == b_line.form_units &&
               std::memcmp(a_line.bytes + 2 * a_line.form_at, b_line.bytes + 2 * b_line.form_at,
                           2 * a_line.form_units) == 0;
    unit a_form[wordform_width], b_form[wordform_width];
    return ustrsame(wordform_of(a, a_line, a_form), wordform_of(b, b_line, b_form)) != 0;
}

void not_unicode(const char*) { std::printf("Unicode file not recognised. Comment-restoration aborts.\n"); }

restore_result abandon() {
    close_all_streams();
    return restore_result::abandoned;
}

// The extended attributes of a file (access control lists among them), names
// and values in the order the system lists them; nothing when they cannot be
// read.
std::optional<std::string> attributes_of(const char* name) {
    ssize_t n = ::llistxattr(name, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? std::optional<std::string>{""} : std::nullopt;
    std::string names(static_cast<std::size_t>(n), '\0');
    n = ::llistxattr(name, names.data(), names.size());
    if (n < 0) return std::nullopt;
    names.resize(static_cast<std::size_t>(n));
    std::string all = names;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* key = names.c_str() + at;
        ssize_t v = ::lgetxattr(name, key, nullptr, 0);
        if (v < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(v), '\0');
        v = ::lgetxattr(name, key, value.data(), value.size());
        if (v < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(v));
        all += '\0' + std::to_string(v) + '\0' + value;
    }
    return all;
}

// Whether the tagged file, put under the name of the new temporary file
// (empty, just made beside it), leaves that name with what a restoration
// would leave there: a regular file (not a link) of one link, with the same
// owner, group, mode and extended attributes as the temporary file.
bool can_take_place(const char* tagged, const char* temp_name) {
    struct stat t {}, n {};
    if (::lstat(tagged, &t) != 0 || ::lstat(temp_name, &n) != 0) return false;
    if (!S_ISREG(t.st_mode) || t.st_nlink != 1 || t.st_dev != n.st_dev || t.st_uid != n.st_uid ||
        t.st_gid != n.st_gid || t.st_mode != n.st_mode)
        return false;
    std::optional<std::string> a = attributes_of(tagged);
    return a && a == attributes_of(temp_name);
}

// The last step, with the signals held: the restored file, under the
// temporary file's name, takes the tagged file's name, which is free now.
restore_result take_name(const char* temp_name, const char* tagged, restore_result result) {
    if (rename_noreplace(temp_name, tagged) != 0) {
        err_renaming(temp_name);
        result = restore_result::final_step_failed;
    }
    cleanup_done(temp_name);  // renamed, or kept as the restored file
    release_signals();
    return result;
}

}  // namespace

bool nothing_to_restore(bool pass_done, bool plain_lines) {
    return pass_done && plain_lines && token_lines_passed_over() == 0;
}

bool plain_tag(const unit* tag) {
    for (int i = 0; i < tag_width - 1 && tag[i] != 0; ++i)
        if (tag[i] == u' ' || tag[i] == u'\r' || tag[i] == u'/' || tag[i] == end_of_file_unit) return false;
    return true;
}

bool plain_tags(const lexicon_entry* set) {
    for (int i = 0; set && i < tag_slots && set->tags[i][0] != 0; ++i)
        if (!plain_tag(set->tags[i])) return false;
    return true;
}

restore_result restore_comments(const char* source, const char* tagged, bool unchanged) {
    stream src = open_unicode_input(source, err_opening, not_unicode);
    if (!src) return restore_result::abandoned;
    stream tag = open_unicode_input(tagged, err_opening, not_unicode);
    if (!tag) return restore_result::abandoned;
    static char temp_name[cleanup_name_max];
    stream temp = create_temp(tagged, restore_temp_name, temp_name, sizeof temp_name);
    if (!temp) {
        err_opening(temp_name);
        return abandon();
    }
    if (unchanged && is_regular_file(source) && can_take_place(tagged, temp_name)) {
        // The tagged file takes the empty temporary file's name (a rename
        // onto an existing file would make the file system write it out at
        // once) and then its own again, as the restored file would. Under
        // that name it is on the table of files a signal removes: the
        // signals wait until it has its own name.
        hold_signals();
        if (remove_file(temp_name) == 0) {
            if (rename_noreplace(tagged, temp_name) == 0) {
                // Nothing was written through the three streams.
                close_stream(src);
                close_stream(tag);
                close_stream(temp);
                return take_name(temp_name, tagged, restore_result::done);
            }
            // The tagged file stays; the temporary file is made again.
            close_stream(temp);
            temp = open_stream(temp_name, "wbx");
        }
        release_signals();
        if (!temp) {
            err_opening(temp_name);
            return abandon();
        }
    }
    if (write_unit(byte_order_mark, temp) != byte_order_mark) {
        err_writing(temp_name);
        return abandon();
    }
    // Two records reused for every token line, rather than two heap blocks
    // each; a plain line is read in place and copied as write_token would
    // write its record.
    token written, original;
    token_line written_line, original_line;
    for (;;) {
        unit c;
        if (peek_unit(src, &c) != 0) {
            err_reading(source);
            return abandon();
        }
        if (c == end_of_file_unit) break;
        if (c == u'/') {
            if (!copy_comment_line(src, temp)) {
                err_writing(temp_name);
                return abandon();
            }
            continue;
        }
        // Token lines that both buffers hold whole and that pair plainly go
        // out in one write, straight from the tagged file's buffer.
        std::size_t tagged_n, source_n, source_used;
        const unsigned char* tagged_bytes = stream_buffered(tag, &tagged_n);
        const unsigned char* source_bytes = stream_buffered(src, &source_n);
        if (std::size_t run = plain_line_run(tagged_bytes, tagged_n, source_bytes, source_n, &source_used)) {
            stream_consume(tag, run);
            stream_consume(src, source_used);
            if (stream_write(tagged_bytes, 1, run, temp) != run) {
                token_line_failed();
                err_writing(temp_name);
                return abandon();
            }
            continue;
        }
        if (!read_token_in_place(&written, &written_line, tag) ||
            !read_token_in_place(&original, &original_line, src))
            break;
        if (!same_wordform(written, written_line, original, original_line)) {
            if (written_line.bytes) token_from_line(&written, written_line);
            std::printf("ERROR! tokenisation match broke down at s%d w%d!\n", field_number(written.sentence_no),
                        field_number(written.word_no));
            std::printf("Reinsertion of comments aborts! Output may contain errors!\n");
            return abandon();
        }
        int failed = written_line.bytes ? write_token_line(written_line, temp) : write_token(&written, temp);
        if (failed != 0) {
            err_writing(temp_name);
            return abandon();
        }
    }
    if (close_stream(src) != 0) {
        err_closing(source);
        return abandon();
    }
    if (close_stream(tag) != 0) {
        err_closing(tagged);
        return abandon();
    }
    if (close_stream(temp) != 0) {
        err_closing(temp_name);
        return abandon();
    }
    restore_result result = restore_result::done;
    // A signal between the removal and the rename would take both files.
    hold_signals();
    if (remove_file(tagged) != 0) {
        err_deleting(tagged);
        result = restore_result::final_step_failed;
    }
    return take_name(temp_name, tagged, result);
}
