#pragma once

#include <QString>
#include <QStringList>

#include "cli/arguments.h"
#include "diary/facts/diary_facts.h"

struct CliContext;

// The folded tags given to --tag (as often as it is given; "散歩", "#散歩"
// and "＃散歩" alike); false, with error set, for one that is no tag word.
bool TagOptions(CliContext& context, const Arguments& args, QStringList& tags, QString& error);

// The facts of every entry of the diary as it is now, kept beside the
// diary's listing index between runs (always of the whole diary, so that a
// narrower look keeps the counts of the rest). An encrypted entry that did
// not open is told, and *incomplete set when given.
DiaryFacts CountedFacts(CliContext& context, bool* incomplete = nullptr);

// The names (ascending) whose entries carry every one of tags.
QStringList NamesWithTags(CliContext& context, const QStringList& names, const QStringList& tags);
