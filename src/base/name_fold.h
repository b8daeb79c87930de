// File names compared as the file systems our users save to compare them:
// the one rule every comparison of names in the program goes by.
//
// NTFS and exFAT take two names for one file when their upcase tables (the
// simple uppercase mapping of each UTF-16 unit) make them equal; macOS and
// Linux' case-folding folders when Unicode case folding does. Here two
// characters fold alike when any one-character case relation of Unicode
// joins them, directly or through others (simple upper, lower and title
// case, simple case folding): names either kind of file system takes for one
// file fold alike, and a few more (İ, ı, i and I are one; so are K, k and
// the Kelvin sign). Folding more than a file system costs an article only a
// time-stamped name; folding less would let one article's save replace
// another's. One character at a time, as NTFS and exFAT do: "ß" is not
// "SS". Beyond the Basic Multilingual Plane (Deseret, Osage, Adlam, ...)
// NTFS and exFAT fold nothing (their tables know no surrogate pairs); we fold
// there as case folding does. Names are not normalised: "é" written as e and
// a combining accent is another name than "é", as on NTFS and exFAT.
//
// The table comes from the Unicode data (name_fold_table.inc, made by
// scripts/make_name_fold.py; the tests check it is current). Folding only
// decides comparison: no file is named by a folded form.
//
// Pure functions of their arguments: any thread may call them at any time.
#pragma once

#include <string>
#include <string_view>

namespace work {

// The Unicode version the table was made from.
std::string_view NameFoldUnicodeVersion();

// The character `c` folds to: the lowest code point of its case class (an
// ASCII letter's upper case); itself when it has none, or is no code point.
char32_t FoldCharacter(char32_t c);

// `name` with every character folded (FoldCharacter). Two names are one file
// on the file systems above when their folded forms are equal. Bytes that
// are not UTF-8 stay as they are.
std::string FoldForCompare(std::string_view name);

}  // namespace work
