#include "diary/text/line_diff.h"

#include <algorithm>
#include <cstdint>

namespace {

// Pairs of lines compared at most; beyond it the middle is marked whole.
constexpr std::int64_t kMaxPairs = std::int64_t(4) << 20;

}  // namespace

LineDiff DiffLines(const QStringList& a, const QStringList& b) {
    LineDiff diff;
    diff.changedA.assign(size_t(a.size()), true);
    diff.changedB.assign(size_t(b.size()), true);
    // Common first and last lines cost nothing to find and are most of what
    // two versions of one entry share.
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        diff.changedA[size_t(head)] = false;
        diff.changedB[size_t(head)] = false;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        diff.changedA[size_t(a.size() - 1 - tail)] = false;
        diff.changedB[size_t(b.size() - 1 - tail)] = false;
        ++tail;
    }
    const qsizetype n = a.size() - head - tail;
    const qsizetype m = b.size() - head - tail;
    if (n == 0 || m == 0 || std::int64_t(n) * std::int64_t(m) > kMaxPairs) {
        return diff;
    }
    // Longest common subsequence of the middles, then walked back.
    const size_t width = size_t(m) + 1;
    std::vector<std::uint32_t> length((size_t(n) + 1) * width, 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            const size_t at = size_t(i) * width + size_t(j);
            length[at] = a[head + i] == b[head + j] ? length[at + width + 1] + 1
                                                    : std::max(length[at + width], length[at + 1]);
        }
    }
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a[head + i] == b[head + j]) {
            diff.changedA[size_t(head + i)] = false;
            diff.changedB[size_t(head + j)] = false;
            ++i;
            ++j;
        } else if (length[size_t(i + 1) * width + size_t(j)] >=
                   length[size_t(i) * width + size_t(j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return diff;
}
