#!/usr/bin/env bash
# Every commit after the one the rule began with has a subject line of at
# most 72 characters (CONTRIBUTING.md). Older history keeps its subjects.
#
#   scripts/check_commit_subjects.sh [ROOT]
#
# PENLARK_SUBJECT_BASE names another first commit (for the rule's own test).
set -uo pipefail
root=${1:-.}
base=${PENLARK_SUBJECT_BASE:-5b856a10fe82b396d6de1a85d809cf0a723b2760}
cd "$root" || exit 2
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
    echo "commit subjects: not the top of a git tree, nothing to check"
    exit 0
fi
if ! git merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
    echo "commit subjects: $base is not in this history (a shallow clone?), nothing to check"
    exit 0
fi
long=$(git log --format='%h %s' "$base..HEAD" | python3 -c '
import sys
for line in sys.stdin:
    short, _, subject = line.rstrip("\n").partition(" ")
    if len(subject) > 72:
        print(f"{short}: {len(subject)} characters: {subject}")')
if [ -n "$long" ]; then
    echo "$long"
    echo "commit subjects: longer than 72 characters (git commit --amend, or git rebase -i to reword)" >&2
    exit 1
fi
echo "commit subjects: $(git rev-list --count "$base..HEAD") commits checked"
