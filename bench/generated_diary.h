#pragma once

#include <QString>

// Diaries made up for the benchmarks: n entry files written the way the
// program writes them (CP932, CR LF), one hour apart from 2001/01/01 on,
// with titles and bodies of everyday length; the newest entries read the
// same at every size. Each size is made once per run
// in a temporary folder and removed when the program ends.
QString GeneratedDiary(int entries);

// A diary for the search: n entries of about 1 KB each (CP932, CR LF), one
// hour apart from 2001/01/01 on, their bodies drawn from a few dozen
// everyday lines. The word kRareWord stands in every 37th entry, counted
// from the newest; kAbsentWord in none.
QString GeneratedSearchDiary(int entries);
inline constexpr char16_t kRareWord[] = u"紅葉狩り";
inline constexpr char16_t kAbsentWord[] = u"流星群";

// A folder of its own for pages written by the benchmarks.
QString BenchOutputFolder();

// An empty folder of the given name beside the generated diaries, made once
// per run; made says whether this call made it.
QString BenchFolder(const QString& name, bool* made = nullptr);
