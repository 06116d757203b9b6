#pragma once
// Comparing the names of albums and artists as a person would: "The Beatles" and "beatles",
// "Beyoncé" and "Beyonce", "Rumours (Super Deluxe)" and "Rumours" name the same thing.
#include <string>
#include <string_view>

namespace sleevit {

// Lower case, blanks around trimmed and runs of blanks made one: how album names of one folder
// are told apart.
std::string FoldCase(std::string_view text);

// The form names are matched in: lower case without accents, punctuation as blanks, a leading
// "the" dropped, bracketed parts that name an edition ("(Deluxe Edition)", "[2011 Remaster]",
// "(Disc 1)") and a trailing " - Single" or " - EP" dropped, blanks collapsed.
std::string MatchForm(std::string_view text);

// How alike two names are in their match forms, from 0 (nothing alike) to 1 (the same): one less
// the edit distance over the longer length.
double NameSimilarity(std::string_view a, std::string_view b);

}  // namespace sleevit
