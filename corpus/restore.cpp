// corpus/restore.cpp: putting the comment lines of a source token file back
// into a rewritten one, through a temporary file that then takes its name.
#include "corpus/restore.h"

#include <cstdio>
#include <cstdlib>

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

// Writes one unit, low byte first; true when written. Unlike write_unit it
// can report a unit FFFF written, so such a unit of a comment line is copied.
bool copy_unit(unit u, stream out) {
    unsigned char b[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
    return stream_write(b, 2, 1, out) == 1;
}

void not_unicode(const char*) { std::printf("Unicode file not recognised. Comment-restoration aborts.\n"); }

restore_result abandon() {
    close_all_streams();
    return restore_result::abandoned;
}

}  // namespace

restore_result restore_comments(const char* source, const char* tagged) {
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
    if (write_unit(byte_order_mark, temp) != byte_order_mark) {
        err_writing(temp_name);
        return abandon();
    }
    // Two records reused for every token line, rather than two heap blocks each.
    token written, original;
    for (;;) {
        unit c;
        if (peek_unit(src, &c) != 0) {
            err_reading(source);
            return abandon();
        }
        if (c == end_of_file_unit) break;
        if (c == u'/') {
            // A comment line, unit for unit through its LF; only the real end
            // of the file cuts it short (a unit FFFF in it is text).
            for (;;) {
                unit u;
                if (!unit_detail::try_read_unit(src, &u)) break;
                if (!copy_unit(u, temp)) {
                    err_writing(temp_name);
                    return abandon();
                }
                if (u == u'\n') break;
            }
            continue;
        }
        if (!read_token(&written, tag) || !read_token(&original, src)) break;
        if (!ustrsame(written.wordform, original.wordform)) {
            std::printf("ERROR! tokenisation match broke down at s%d w%d!\n", field_number(written.sentence_no),
                        field_number(written.word_no));
            std::printf("Reinsertion of comments aborts! Output may contain errors!\n");
            return abandon();
        }
        if (write_token(&written, temp) != 0) {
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
    if (rename_noreplace(temp_name, tagged) != 0) {
        err_renaming(temp_name);
        result = restore_result::final_step_failed;
    }
    cleanup_done(temp_name);  // renamed, or kept as the restored file
    release_signals();
    return result;
}
