// corpus/lexicon.cpp: lexicon entries, tag transfer, lexicon files.
#include "corpus/lexicon.h"

#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "corpus/units.h"
#include "platform/block.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "text/charclass.h"
#include "text/files.h"
#include "text/messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

lexicon_entry* new_entry() {
    void* block = std::calloc(1, sizeof(lexicon_entry));
    if (!block) {
        err_memory();
        fatal_stop();
    }
    return static_cast<lexicon_entry*>(block);
}

lexicon_entry* copy_entry(const lexicon_entry* e) {
    lexicon_entry* c = new_entry();
    std::memcpy(c, e, sizeof(lexicon_entry));
    return c;
}

lexicon_entry* find_entry(const unit* wordform, lexicon_entry* lexicon) {
    if (!lexicon) {
        std::printf("find_entry was fed a null pointer, aborting program\n");
        fatal_stop();
    }
    for (lexicon_entry* e = lexicon; e; e = e->next)
        if (ustrsame(e->wordform, wordform)) return e;
    return nullptr;
}

void copy_entry_tags_to_token(token* t, const lexicon_entry* e) {
    for (int i = 0; i < tag_slots && e->tags[i][0] != 0; ++i) {
        copy_field(t->tags[i], e->tags[i], tag_width);
        t->probs[i] = static_cast<std::uint8_t>(e->counts[i]);
    }
}

void merge_entry_tags_into_token(token* t, const lexicon_entry* e) {
    for (int i = 0; i < tag_slots && e->tags[i][0] != 0; ++i) {
        int j = 0;
        while (j < tag_slots && t->tags[j][0] != 0 && !ustrsame(t->tags[j], e->tags[i])) ++j;
        if (j == tag_slots) continue;  // no equal tag and no room: dropped
        if (t->tags[j][0] != 0) {
            t->probs[j] = static_cast<std::uint8_t>(t->probs[j] + e->counts[i]);
        } else {
            copy_field(t->tags[j], e->tags[i], tag_width);
            t->probs[j] = static_cast<std::uint8_t>(e->counts[i]);
        }
    }
}

int entry_has_tag(const lexicon_entry* e, const unit* tag) {
    for (int i = 0; i < tag_slots; ++i)
        if (ustrsame(e->tags[i], tag)) return 1;
    return 0;
}

void add_tag_to_entry(lexicon_entry* e, const unit* tag) {
    if (entry_has_tag(e, tag)) return;
    int j = 0;
    while (j < tag_slots && e->tags[j][0] != 0) ++j;
    if (j == tag_slots) return;
    copy_field(e->tags[j], tag, tag_width);
    if (j < tag_slots - 1) e->tags[j + 1][0] = 0;
}

namespace {

[[noreturn]] void rewind_failed() {
    err_printf("File rewind error in load_lexicon, program aborts!");
    fatal_stop();
}

enum class line_end { more, line, file };  // the line goes on, it ended, the file ended

// Reads one tag slot of an entry line with its optional count (see
// load_lexicon). Gives whether the line or the file ended; `rewind_error` is
// set when the step back after a one-digit count failed.
template <class Units>
line_end read_entry_tag(unit* tag, std::uint32_t& count, Units& in, bool& rewind_error) {
    for (int i = 0;; ++i) {
        unit c = in.get();
        if (c == u' ') return line_end::more;
        if (c == u'\r') return line_end::line;
        if (c == end_of_file_unit) return line_end::file;
        if (c == u'/') {
            unit d1 = in.get();
            if (d1 == end_of_file_unit) return line_end::file;
            unit d2 = in.get();
            if (d2 == end_of_file_unit) return line_end::file;
            std::uint32_t a = static_cast<unit>(d1 - 48), b = static_cast<unit>(d2 - 48);
            if (is_uspace(d2)) {
                if (!in.unget()) {
                    rewind_error = true;
                    return line_end::file;
                }
                count = a;
            } else {
                count = a * 10 + b;
            }
            unit after = in.get();
            if (after == end_of_file_unit) return line_end::file;
            if (after == u'\r') return line_end::line;
            return line_end::more;
        }
        // An over-long tag keeps its first 9 units; the rest of it is passed over.
        if (i < tag_width - 1) tag[i] = c;
    }
}

// Reads the rest of an entry line after its "i" into e. Gives whether the
// file ended while reading it.
template <class Units>
bool read_entry_fields(lexicon_entry* e, Units& in, bool& rewind_error) {
    for (int i = 0; i < entry_id_width; ++i) {
        unit c = in.get();
        if (c == end_of_file_unit) {
            e->id[i] = 0;
            return true;
        }
        if (c == u' ') {
            e->id[i] = 0;
            break;
        }
        e->id[i] = c;
    }
    e->id[entry_id_width - 1] = 0;
    // An over-long word form keeps its first 99 units; the rest is passed over
    // up to the TAB, or up to the CR that ends the line, which then holds no tags.
    bool line_ended = false;
    for (int i = 0;; ++i) {
        unit c = in.get();
        if (c == end_of_file_unit) return true;
        if (c == u'\t') break;
        if (i < wordform_width - 1) {
            e->wordform[i] = c;
        } else if (c == u'\r') {
            line_ended = true;
            break;
        }
    }
    for (int slot = 0; slot < tag_slots && !line_ended; ++slot) {
        line_end end = read_entry_tag(e->tags[slot], e->counts[slot], in, rewind_error);
        if (end == line_end::file) return true;
        if (end == line_end::line) break;
    }
    // The rest of the line through its LF.
    for (;;) {
        unit c = in.get();
        if (c == end_of_file_unit) return true;
        if (c == u'\n') return false;
    }
}

// read_entry_fields, from the stream's buffer where the line lies whole in it.
bool read_entry_line(lexicon_entry* e, stream in, bool& rewind_error) {
    buffered_units buffered(in);
    bool file_ended = read_entry_fields(e, buffered, rewind_error);
    if (!buffered.dry) {
        stream_consume(in, buffered.at);
        return file_ended;
    }
    std::memset(static_cast<void*>(e), 0, sizeof *e);  // a fresh record again, which nothing links to yet
    stream_units direct{in};
    return read_entry_fields(e, direct, rewind_error);
}

}  // namespace

// An entry line read in place in a stream's buffer (units low byte first):
// its word form and its tags with the low bytes of their counts.
struct plain_entry {
    const unsigned char* form;
    unsigned form_units;
    unsigned tags;
    const unsigned char* tag[tag_slots];
    std::uint8_t tag_units[tag_slots];
    std::uint8_t count[tag_slots];
};

namespace {

// The first k from `from` on, before `end`, where the unit at p + 2k is one
// of `stops` (seven units at most), or `end` when none is; units up to
// `limit` (at least `end`) may be read. Eight units at a time where they lie
// before `limit`: the fields of an entry line are a few units each, and a
// test per unit costs more than a vector step.
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t find_stop(const unsigned char* p, std::size_t from, std::size_t end, std::size_t limit,
                      const unit (&stops)[N]) {
    static_assert(N <= 7, "a few units");
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 8 <= limit && i < end; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        __m128i hit = _mm_setzero_si128();
        for (unit s : stops) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(s))));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
            return std::min(end, i + static_cast<std::size_t>(std::countr_zero(mask)) / 2);
        }
    }
#endif
    for (; i < end; ++i) {
        const unit u = unit_at(p + 2 * i);
        for (unit s : stops)
            if (u == s) return i;
    }
    return end;
}

// Reads the entry line at the start of the n bytes at p when it lies whole
// there and is plain: "i", an id of at most 7 units, a blank, a word form
// of 1 to 99 units, a TAB, then 1 to 25 tags of 1 to 9 units, each with an
// optional "/" and a count of one or two digits, separated by one blank,
// and CR LF (a blank before the CR allowed), with no unit 0 or FFFF and no
// CR or LF elsewhere. Such a line gives the entry that read_entry_fields
// reads from it; gives the line's bytes, or 0 for any other line, which is
// then read unit by unit.
std::size_t read_plain_entry(const unsigned char* p, std::size_t n, plain_entry* e) {
    const std::size_t units = n / 2;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return unit_at(p + 2 * k); };
    // Units that no field of a plain line holds, each field's own ends beside them.
    constexpr unit cr = u'\r', lf = u'\n', none = 0, eof = end_of_file_unit;
    constexpr unit id_stops[] = {u' ', cr, lf, none, eof};
    constexpr unit form_stops[] = {u'\t', cr, lf, none, eof};
    constexpr unit tag_stops[] = {u' ', u'/', u'\t', cr, lf, none, eof};
    if (units == 0 || at(0) != u'i') return 0;
    i = find_stop(p, 1, std::min<std::size_t>(units, entry_id_width), units, id_stops);
    if (i >= units || at(i) != u' ') return 0;
    const std::size_t form = ++i;
    i = find_stop(p, form, std::min<std::size_t>(units, form + wordform_width), units, form_stops);
    if (i >= units || at(i) != u'\t' || i == form || i - form > wordform_width - 1) return 0;
    e->form = p + 2 * form;
    e->form_units = static_cast<unsigned>(i - form);
    ++i;
    e->tags = 0;
    for (;;) {
        if (e->tags == tag_slots) return 0;
        const std::size_t tag = i;
        i = find_stop(p, tag, std::min<std::size_t>(units, tag + tag_width), units, tag_stops);
        if (i >= units || i == tag || i - tag > tag_width - 1) return 0;
        e->tag[e->tags] = p + 2 * tag;
        e->tag_units[e->tags] = static_cast<std::uint8_t>(i - tag);
        unit u = at(i);
        std::uint8_t count = 0;
        if (u == u'/') {
            const unit d1 = i + 1 < units ? at(i + 1) : 0;
            const unit d2 = i + 2 < units ? at(i + 2) : 0;
            if (d1 < u'0' || d1 > u'9') return 0;
            count = static_cast<std::uint8_t>(d1 - u'0');
            i += 2;
            if (d2 >= u'0' && d2 <= u'9') {
                count = static_cast<std::uint8_t>(10 * count + (d2 - u'0'));
                ++i;
            }
            if (i >= units) return 0;
            u = at(i);
        }
        e->count[e->tags] = count;
        ++e->tags;
        if (u == u' ') {
            ++i;
            if (i < units && at(i) == u'\r') u = u'\r';
        }
        if (u == u'\r') {
            if (i + 1 < units && at(i + 1) == u'\n') return 2 * (i + 2);
            return 0;
        }
        if (u != u' ') return 0;
    }
}

// Reads a lexicon file entry by entry: each entry line goes into
// entries.fresh() (an empty record), which then goes to entries.keep() when
// its word form is not empty and to entries.drop() otherwise. Gives false
// when the file cannot be opened or lacks the mark (messages, all streams
// closed), and after a failed step back (entries.drop_all(), err_reading,
// all streams closed).
template <class Entries>
bool read_lexicon_file(const char* name, Entries& entries) {
    stream in = open_unicode_input(name, err_opening, [](const char*) {
        err_printf("Specified lexicon source file not recognised as Unicode!");
    });
    if (!in) return false;
    bool file_ended = false;
    while (!file_ended) {
        if constexpr (Entries::reads_plain) {
            // The plain entry lines that lie whole in the buffer, packed
            // from there; the line after them is read unit by unit.
            std::size_t n = 0;
            const unsigned char* p = stream_buffered(in, &n);
            std::size_t taken = 0;
            plain_entry e;
            while (std::size_t bytes = read_plain_entry(p + taken, n - taken, &e)) {
                entries.keep(e);
                taken += bytes;
            }
            stream_consume(in, taken);
        }
        unit c = read_unit(in);
        if (c == end_of_file_unit) break;
        if (c == byte_order_mark) continue;
        if (c != u'i') {
            if (c == u'\r' && unread_unit(in) != 0) rewind_failed();
            file_ended = skip_line_crlf(in) != 0;
            continue;
        }
        lexicon_entry* e = entries.fresh();
        bool rewind_error = false;
        file_ended = read_entry_line(e, in, rewind_error);
        if (rewind_error) {
            entries.drop(e);
            entries.drop_all();
            err_reading(name);
            close_all_streams();
            return false;
        }
        if (e->wordform[0] == 0)
            entries.drop(e);
        else
            entries.keep(e);
    }
    close_input(in, name);
    return true;
}

// Entries kept, linked in file order.
struct entry_chain {
    static constexpr bool reads_plain = false;
    lexicon_entry* first = nullptr;
    lexicon_entry* last = nullptr;
    void keep(lexicon_entry* e) {
        if (last)
            last->next = e;
        else
            first = e;
        last = e;
    }
};

// The entries of load_lexicon: each a heap block.
struct linked_entries : entry_chain {
    // The entries are many and each one is new memory: huge pages spare most
    // of the faults and TLB misses of reaching them.
    heap_growth_advice heap{std::size_t{64} << 20};

    lexicon_entry* fresh() {
        lexicon_entry* e = new_entry();
        heap.note();
        return e;
    }
    void drop(lexicon_entry* e) { std::free(e); }
    void drop_all() {
        free_lexicon(first);
        first = last = nullptr;
    }
};

// The entries of load_lexicon into an arena.
struct arena_entries : entry_chain {
    explicit arena_entries(entry_arena& a) : arena(a), start(a.position()) {}
    entry_arena& arena;
    entry_arena::mark start;

    lexicon_entry* fresh() { return arena.fresh(); }
    void drop(lexicon_entry*) { arena.drop_last(); }
    void drop_all() {
        arena.release_to(start);
        first = last = nullptr;
    }
};

}  // namespace

lexicon_entry* load_lexicon(const char* name) {
    linked_entries entries;
    if (!read_lexicon_file(name, entries)) return nullptr;
    return entries.first;
}

lexicon_entry* entry_arena::fresh() {
    if (used_ == per_block) {
        void* block = allocate_block(per_block * sizeof(lexicon_entry));
        if (block == nullptr) {
            err_memory();
            fatal_stop();
        }
        try {
            blocks_.push_back(static_cast<lexicon_entry*>(block));
        } catch (const std::bad_alloc&) {
            free_block(block);
            err_memory();
            fatal_stop();
        }
        used_ = 0;
    }
    lexicon_entry* e = blocks_.back() + used_++;
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    return e;
}

void entry_arena::release_to(mark m) {
    for (; blocks_.size() > m.blocks; blocks_.pop_back()) free_block(blocks_.back());
    used_ = m.used;
}

lexicon_entry* load_lexicon(const char* name, entry_arena& arena) {
    arena_entries entries(arena);
    if (!read_lexicon_file(name, entries)) return nullptr;
    return entries.first;
}

// The entries of packed_lexicon::load: one record read into and reused, and
// the plain lines packed straight from the stream's buffer.
struct packed_entries {
    static constexpr bool reads_plain = true;
    packed_lexicon& lexicon;
    lexicon_entry record{};

    lexicon_entry* fresh() {
        record = lexicon_entry{};
        return &record;
    }
    void keep(lexicon_entry* e) {
        index_waiting();
        lexicon.add(e);
    }
    void drop(lexicon_entry*) {}
    void drop_all() {
        waiting = 0;
        lexicon = packed_lexicon{};
    }
    // The entry of a plain line, as keep() of its record would add it.
    void keep(const plain_entry& e) {
        const std::uint32_t record = lexicon.append_record(e.form_units, e.tags);
        unit* r = &lexicon.records_[record];
        copy_units(r + 1, e.form, e.form_units);
        // A plain form holds no unit 0.
        std::uint32_t hash = ustrhash_basis;
        for (unsigned i = 0; i < e.form_units; ++i) hash = ustrhash_step(hash, r[1 + i]);
        unit* tags = r + 2 + e.form_units;
        unit* probs = tags + e.tags * tag_width;
        for (unsigned k = 0; k < e.tags; ++k) {
            copy_units(tags + k * tag_width, e.tag[k], e.tag_units[k]);
            probs[k] = e.count[k];
        }
        wait(record, hash);
    }

    // Copies n units that lie low byte first at from.
    static void copy_units(unit* to, const unsigned char* from, std::size_t n) {
        if constexpr (std::endian::native == std::endian::little)
            copy_short_units(to, from, n);
        else
            for (std::size_t i = 0; i < n; ++i) to[i] = unit_at(from + 2 * i);
    }

    // Records packed but not yet in the hash, in file order: each one's
    // place is asked for ahead and taken when `delay` more have come, so
    // that the waits for places (the hash is larger than the processor's
    // cache) overlap.
    static constexpr unsigned delay = 16;
    std::uint32_t waiting_record[delay]{}, waiting_hash[delay]{};
    unsigned waiting = 0, oldest = 0;
    void wait(std::uint32_t record, std::uint32_t hash) {
        if (lexicon.places_size_ != 0) __builtin_prefetch(&lexicon.places_[hash & (lexicon.places_size_ - 1)]);
        if (waiting == delay) {
            lexicon.index_record(waiting_record[oldest], waiting_hash[oldest]);
            waiting_record[oldest] = record;
            waiting_hash[oldest] = hash;
            oldest = (oldest + 1) % delay;
            return;
        }
        const unsigned at = (oldest + waiting++) % delay;
        waiting_record[at] = record;
        waiting_hash[at] = hash;
    }
    // Puts every waiting record in the hash.
    void index_waiting() {
        for (; waiting != 0; --waiting, oldest = (oldest + 1) % delay)
            lexicon.index_record(waiting_record[oldest], waiting_hash[oldest]);
        oldest = 0;
    }
};

packed_lexicon::owned_block packed_lexicon::take_block(std::size_t bytes) {
    void* data = bytes >= lexicon_detail::block_bytes ? allocate_block(bytes) : std::malloc(bytes);
    if (data == nullptr) throw std::bad_alloc();
    return owned_block(data);
}

void packed_lexicon::reserve_for(std::uintmax_t bytes) {
    // A file of u units holds fewer than u / 2 tags; an entry takes two
    // units beside its form, a tag tag_width + 1 units. So the records take
    // fewer than 6u units, and they are never copied as they grow. The
    // places are sized for the usual entry line of some 30 units: a file of
    // shorter lines makes them grow.
    // Only address space is taken for the records' room (at most 64 MB):
    // pages are mapped as the records are stored.
    const std::size_t units = static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 2, SIZE_MAX / 8));
    std::size_t places = 1024;
    while (places < units / 16 && places < (std::size_t{1} << 20)) places *= 2;
    const std::size_t room = std::min(6 * units + 1, (std::size_t{64} << 20) / sizeof(unit));
    static_assert(sizeof(place) % sizeof(unit) == 0 && alignof(place) <= alignof(std::max_align_t));
    shared_block_ = take_block(places * sizeof(place) + room * sizeof(unit));
    places_ = static_cast<place*>(shared_block_.get());
    places_size_ = places;
    std::memset(static_cast<void*>(places_), 0, places * sizeof(place));
    records_ = reinterpret_cast<unit*>(places_ + places);
    records_room_ = room;
}

bool packed_lexicon::load(const char* name) {
    *this = packed_lexicon{};
    packed_entries entries{*this};
    try {
        std::error_code failed;
        const std::uintmax_t bytes = std::filesystem::file_size(name, failed);
        if (!failed) reserve_for(bytes);
        if (!read_lexicon_file(name, entries)) return false;
        entries.index_waiting();
    } catch (const std::bad_alloc&) {
        err_memory();
        fatal_stop();
    }
    return entries_held_ != 0;
}

std::uint32_t packed_lexicon::append_record(std::uint32_t length, std::uint32_t slots) {
    const std::uint32_t record = records_used_;
    const std::size_t end = std::size_t{record} + 2 + length + slots * (tag_width + 1);
    if (end > records_zeroed_) grow_records(end);
    records_used_ = static_cast<std::uint32_t>(end);
    records_[record] = static_cast<unit>(slots);
    return record;
}

void packed_lexicon::grow_records(std::size_t end) {
    // The zeros are set many records at a time, not record by record.
    constexpr std::size_t step = 512;
    const std::size_t zeroed = std::max(end, records_zeroed_ + step);
    if (zeroed > records_room_) {
        const std::size_t room = std::max(zeroed, 2 * records_room_);
        owned_block grown = take_block(room * sizeof(unit));
        unit* moved = static_cast<unit*>(grown.get());
        if (records_zeroed_ != 0) std::memcpy(moved, records_, records_zeroed_ * sizeof(unit));
        records_block_ = std::move(grown);
        records_ = moved;
        records_room_ = room;
    }
    std::memset(records_ + records_zeroed_, 0, (zeroed - records_zeroed_) * sizeof(unit));
    records_zeroed_ = zeroed;
}

void packed_lexicon::add(const lexicon_entry* e) {
    std::uint32_t length = 0;
    while (length < wordform_width && e->wordform[length] != 0) ++length;
    std::uint32_t slots = 0;
    while (slots < tag_slots && e->tags[slots][0] != 0) ++slots;
    const std::uint32_t record = append_record(length, slots);
    unit* r = &records_[record];
    std::memcpy(r + 1, e->wordform, length * sizeof(unit));
    unit* tags = r + 2 + length;
    unit* probs = tags + slots * tag_width;
    for (std::uint32_t i = 0; i < slots; ++i) {
        copy_field(tags + i * tag_width, e->tags[i], tag_width);
        probs[i] = static_cast<std::uint8_t>(e->counts[i]);
    }
    index_record(record);
}

void packed_lexicon::index_record(std::uint32_t record) { index_record(record, ustrhash(form_of(record))); }

void packed_lexicon::index_record(std::uint32_t record, std::uint32_t hash) {
    ++entries_held_;
    if (2 * (forms_held_ + 1) > places_size_) grow_places();
    place& held = places_[place_of(form_of(record), hash)];
    if (held.record != 0) {
        repeated_ = true;  // the first entry of a word form stays its answer
        return;
    }
    held = place{hash, record + 1};
    ++forms_held_;
}

std::size_t packed_lexicon::place_of(const unit* wordform, std::uint32_t hash) const {
    const std::size_t mask = places_size_ - 1;
    std::size_t i = hash & mask;
    for (; places_[i].record != 0; i = (i + 1) & mask)
        if (places_[i].hash == hash && ustrsame(form_of(places_[i].record - 1), wordform)) break;
    return i;
}

void packed_lexicon::grow_places() {
    const std::size_t size = places_size_ == 0 ? 1024 : 2 * places_size_;
    owned_block grown = take_block(size * sizeof(place));
    place* moved = static_cast<place*>(grown.get());
    std::memset(static_cast<void*>(moved), 0, size * sizeof(place));
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < places_size_; ++k) {
        const place& held = places_[k];
        if (held.record == 0) continue;
        std::size_t i = held.hash & mask;
        while (moved[i].record != 0) i = (i + 1) & mask;
        moved[i] = held;
    }
    places_block_ = std::move(grown);  // the places before, when in a block of their own, go
    places_ = moved;
    places_size_ = size;
}

long packed_lexicon::find(const unit* wordform) const {
    if (places_size_ == 0) return -1;
    const std::uint32_t held = places_[place_of(wordform, ustrhash(wordform))].record;
    if (held == 0) return -1;
    // The entry's number: where its record stands among the records' starts.
    record_of(0);
    return std::lower_bound(entries_.begin(), entries_.end(), held - 1) - entries_.begin();
}

void packed_lexicon::prefetch_hashed(std::uint32_t hash, bool entry) const {
    if (places_size_ == 0) return;
    const std::size_t mask = places_size_ - 1;
    std::size_t i = hash & mask;
    if (!entry) {
        __builtin_prefetch(&places_[i]);
        return;
    }
    for (; places_[i].record != 0; i = (i + 1) & mask) {
        if (places_[i].hash == hash) {
            __builtin_prefetch(&records_[places_[i].record - 1]);
            return;
        }
    }
}

bool packed_lexicon::copy_found_tags(const unit* wordform, std::uint32_t hash, token* t) const {
    if (places_size_ == 0) return false;
    const place& held = places_[place_of(wordform, hash)];
    if (held.record == 0) return false;
    copy_record_tags(held.record - 1, t);
    return true;
}

void packed_lexicon::set_answer(std::uint32_t entry) {
    const std::uint32_t record = record_of(entry);
    const std::uint32_t hash = ustrhash(form_of(record));
    places_[place_of(form_of(record), hash)] = place{hash, record + 1};
}

void packed_lexicon::copy_tags_to_token(std::uint32_t entry, token* t) const { copy_record_tags(record_of(entry), t); }

std::uint32_t packed_lexicon::record_of(std::uint32_t entry) const {
    if (entries_.size() != entries_held_) {
        // Each record: its number of slots, its form and terminator (the
        // form holds no unit 0), the slots and a unit per slot.
        entries_.clear();
        entries_.reserve(entries_held_);
        for (std::uint32_t record = 0; entries_.size() < entries_held_;) {
            entries_.push_back(record);
            record += 2 + ustrlen(form_of(record)) + records_[record] * (tag_width + 1);
        }
    }
    return entries_[entry];
}

const unit* packed_lexicon::tags_of(std::uint32_t record) const {
    const unit* tags = form_of(record);
    while (*tags != 0) ++tags;
    return tags + 1;
}

void packed_lexicon::copy_record_tags(std::uint32_t record, token* t) const {
    const unit slots = records_[record];
    const unit* tags = tags_of(record);
    const unit* probs = tags + slots * tag_width;
    // Each tag is held in its slot's width with zeros after its end, as the
    // token's slots hold tags: the slots are copied whole, in one stretch.
    std::memcpy(t->tags, tags, slots * sizeof t->tags[0]);
    for (unit i = 0; i < slots; ++i) t->probs[i] = static_cast<std::uint8_t>(probs[i]);
}

lexicon_entry* packed_lexicon::unpack() const {
    lexicon_entry* first = nullptr;
    lexicon_entry** link = &first;
    for (std::uint32_t k = 0; k < size(); ++k) {
        const std::uint32_t record = record_of(k);
        lexicon_entry* e = new_entry();
        copy_field(e->wordform, form_of(record), wordform_width);
        const unit slots = records_[record];
        const unit* tags = tags_of(record);
        for (unit i = 0; i < slots; ++i) {
            copy_field(e->tags[i], tags + i * tag_width, tag_width);
            e->counts[i] = tags[slots * tag_width + i];
        }
        *link = e;
        link = &e->next;
    }
    return first;
}

namespace {

// One lexicon line: "i", id, blank, word form, TAB, tags, CR LF. At most
// 1 + 7 + 1 + 99 + 1 + 25 * (9 + 12) + 24 + 2 units with every field in its width.
constexpr int lexicon_line_width = 700;

void build_entry_line(const lexicon_entry* e, int probabilities, unit* line) {
    unsigned n = 0;
    auto put = [&](unit u) { line[n++] = u; };
    auto put_field = [&](const unit* s, int width) {
        for (int i = 0; i < width - 1 && s[i] != 0; ++i) put(s[i]);
    };
    put(u'i');
    put_field(e->id, entry_id_width);
    put(u' ');
    put_field(e->wordform, wordform_width);
    put(u'\t');
    for (int slot = 0; slot < tag_slots && e->tags[slot][0] != 0; ++slot) {
        if (slot > 0) put(u' ');
        put_field(e->tags[slot], tag_width);
        if (probabilities) {
            // "/" and the count as "%d" of an int writes it.
            put(u'/');
            const long long count = static_cast<int>(e->counts[slot]);
            if (count < 0) put(u'-');
            unsigned long long rest = static_cast<unsigned long long>(count < 0 ? -count : count);
            unit digits[12];
            int d = 0;
            do {
                digits[d++] = static_cast<unit>(u'0' + rest % 10);
                rest /= 10;
            } while (rest != 0);
            while (d > 0) put(digits[--d]);
        }
    }
    put(u'\r');
    put(u'\n');
    line[n] = 0;
}

}  // namespace

int save_lexicon(const lexicon_entry* lexicon, const char* name, int probabilities) {
    const lexicon_entry* e = lexicon;
    return save_entries(
        [&e] {
            const lexicon_entry* current = e;
            if (e) e = e->next;
            return current;
        },
        name, probabilities);
}

int save_entries(const std::function<const lexicon_entry*()>& next, const char* name, int probabilities) {
    stream out = create_unicode_output(name);
    if (!out) return 1;
    unit line[lexicon_line_width];
    while (const lexicon_entry* e = next()) {
        build_entry_line(e, probabilities, line);
        if (write_ustring(line, out) != 1) {
            err_writing(name);
            close_all_streams();
            return 1;
        }
    }
    return finish_output(out, name);
}

void number_lexicon(lexicon_entry* lexicon) {
    unsigned long position = 1;
    for (lexicon_entry* e = lexicon; e; e = e->next, ++position) number_entry(e, position);
}

void number_entry(lexicon_entry* e, unsigned long position) {
    char text[24];
    std::snprintf(text, sizeof text, "%06lu", position);
    // An id holds 7 units: a position of eight or more digits keeps its first 7.
    int i = 0;
    for (; i < entry_id_width - 1 && text[i]; ++i) e->id[i] = widen_byte(text[i]);
    e->id[i] = 0;
}

void free_lexicon(lexicon_entry* lexicon) {
    while (lexicon) {
        lexicon_entry* next = lexicon->next;
        std::free(lexicon);
        lexicon = next;
    }
}

void make_blank_lexicon(const char* name, unsigned n) {
    stream out = create_unicode_output(
        name, [](const char*) { std::printf("Error opening blank lexicon file!\n"); },
        [](const char*) { std::printf("Error writing to blank lexicon file!\n"); });
    if (!out) return;
    for (unsigned long long i = 1; i <= n; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "i%06llu \t\r\n", i);
        if (write_ascii(text, out) != 1) {
            std::printf("Error writing to file!\n");
            close_all_streams();
            return;
        }
    }
    if (close_stream(out) != 0) {
        std::printf("Error closing finished blank lexicon file!\n");
        close_all_streams();
    }
    cleanup_done(name);
}
