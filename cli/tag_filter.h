#pragma once

#include <QString>
#include <QStringList>

#include "cli/arguments.h"
#include "diary/facts/diary_facts.h"

struct CliContext;

// The folded tags given to --tag (as often as it is given; "散歩", "#散歩"
// and "＃散歩" alike); false, with error set, for one that is no tag word.
bool TagOptions(CliContext& context, const Arguments& args, QStringList& tags, QString& error);

// The facts of the entries of names (ascending), kept beside the diary's
// listing index between runs.
DiaryFacts CountedFacts(CliContext& context, const QStringList& names);

// The names (ascending) whose entries carry every one of tags.
QStringList NamesWithTags(CliContext& context, const QStringList& names, const QStringList& tags);
