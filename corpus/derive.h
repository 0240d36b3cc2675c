// corpus/derive.h: lexicons and suffixlists derived from tagged token files.
//
// Listfile: an 8-bit text file naming one token file per line. It is read in
// pieces of at most 259 bytes, a line end included; the line end (LF, or CR LF)
// is removed and what remains, blanks included, is a name. A longer line gives
// several names, an empty line the empty name (which cannot be opened).
//
// A derivation reads every listed token file in turn and gathers the word
// forms seen, lower-cased by the suite's case table (a suffixlist: "#" and the
// last n units of each word form longer than n units), each with the tags it
// came with and how often, in the order of first occurrence. Markup tokens
// (first tag "NULL") are passed over. An entry whose counts total less than
// the threshold is dropped; the others get per tag count * 100 / total,
// truncated, 100 becoming 99; then the entries are numbered "%06d" from 1.
//
// Progress: "Processing file NAME" for every listed name, and with the
// progress flag one numbered line per new word form or new tag.
// Failures: a listed file that cannot be opened or is not a Unicode file is
// reported and skipped ("This file has been skipped"); a failed close of a
// listed file closes all streams and ends the reading, and what was gathered
// is still returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corpus/lexicon.h"

inline constexpr int listfile_piece = 260;  // bytes per name read, terminator included

struct gathered_types;  // the word types of a derivation, held compactly

// What a derivation gathered, kept until its entries are made or written.
class derivation {
public:
    derivation(std::unique_ptr<gathered_types> types, std::uint32_t threshold);
    derivation(derivation&&) noexcept;
    derivation& operator=(derivation&&) noexcept;
    ~derivation();

    // True when there is no entry: the listfile could not be opened, or no
    // word type reaches the threshold.
    bool empty() const;
    // The entries as a new lexicon, numbered, owned by the caller; null when empty().
    // No program of the suite calls this.
    lexicon_entry* entries() const;
    // save_lexicon of entries(), each entry made in one reused record.
    int save(const char* name, int probabilities) const;

private:
    std::unique_ptr<gathered_types> types_;
    std::uint32_t threshold_;
};

// Gathers a lexicon from the listed files; empty() when the listfile cannot be
// opened (err_opening, all streams closed) or when no entry reaches the
// threshold. *listed (when given) receives every name read from the listfile,
// in order, so that the caller knows which files the derivation read.
derivation gather_lexicon(const char* listfile, std::uint32_t threshold, int progress,
                          std::vector<std::string>* listed = nullptr);
// Gathers a suffixlist, each word form "#" and a suffix of n units.
derivation gather_suffixlist(const char* listfile, std::uint32_t threshold, unsigned n, int progress,
                             std::vector<std::string>* listed = nullptr);

// The entries of gather_lexicon, owned by the caller; null when it is empty().
// No program of the suite calls this.
lexicon_entry* derive_lexicon(const char* listfile, std::uint32_t threshold, int progress,
                              std::vector<std::string>* listed = nullptr);

// The entries of gather_suffixlist; null in the same cases.
// No program of the suite calls this.
lexicon_entry* derive_suffixlist(const char* listfile, std::uint32_t threshold, unsigned n, int progress,
                                 std::vector<std::string>* listed = nullptr);
