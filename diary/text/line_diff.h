#pragma once

#include <QStringList>
#include <vector>

// Which lines of two texts differ: a line is unchanged when it belongs to a
// longest run of lines the two have in common, in order; every other line
// is marked. Texts too long for that comparison (more than a few million
// pairs of lines) keep their common first and last lines unmarked and mark
// everything between.
struct LineDiff {
    std::vector<bool> changedA;  // by line of a
    std::vector<bool> changedB;  // by line of b
};
LineDiff DiffLines(const QStringList& a, const QStringList& b);
