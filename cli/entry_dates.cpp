/*
 * Turns dates typed by the user into day ranges or digit prefixes, and picks entry names by them.
 * ParseDaySpan gives the spans that NameWithin and NamesWithin compare with the day held in a
 * name. NamePrefixFor gives only digits, without a look at the calendar; NamePrefixIsMoment is the
 * check to run on them afterwards. Both parsers first apply NFKC, which makes full-width digits
 * and signs plain ones.
 */
#include "cli/entry_dates.h"

#include <QRegularExpression>
#include <algorithm>

#include "diary/text/entry_name.h"

std::optional<DaySpan> ParseDaySpan(const QString& text) {
    const QString form = text.normalized(QString::NormalizationForm_KC).trimmed();
    // The month and the day are optional and nested, so a day cannot come without a month.
    // "2003年5月14日" gives the captures 2003, 5 and 14.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})(?:(?:[/\-.]|年)?([0-9]{1,2})月?(?:(?:[/\-.])?([0-9]{1,2})日?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(form);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QString monthText = m.captured(2);
    const QString dayText = m.captured(3);
    // Without separators the digits must come in pairs (200305, 20030514).
    const bool separated = form.size() > 4 && !form.at(4).isDigit();
    // "20035" matches the pattern with the month 5 but is refused here, while "2003-5" passes
    // because its fifth character is a separator.
    if (!separated && ((!monthText.isEmpty() && monthText.size() != 2) ||
                       (!dayText.isEmpty() && dayText.size() != 2))) {
        return std::nullopt;
    }
    const int year = m.captured(1).toInt();
    if (year < 1) {
        return std::nullopt;  // there was no year 0
    }
    if (monthText.isEmpty()) {
        return DaySpan{QDate(year, 1, 1), QDate(year, 12, 31)};
    }
    // The first of the month is valid just when the month is 1 to 12, so 0 and 13 are refused
    // before the day is looked at.
    const QDate month(year, monthText.toInt(), 1);
    if (!month.isValid()) {
        return std::nullopt;
    }
    if (dayText.isEmpty()) {
        // Stepping back from the next month's first day gives the right length: for 2004-02 that
        // is 1 March less a day, 29 February.
        return DaySpan{month, month.addMonths(1).addDays(-1)};
    }
    const QDate day(year, monthText.toInt(), dayText.toInt());
    if (!day.isValid()) {
        return std::nullopt;
    }
    return DaySpan{day, day};
}

namespace {

// digits: yyyy, then whole pairs for month, day, hour, minute and second.
bool WholeMoment(QStringView digits) {
    auto part = [&digits](qsizetype at) { return digits.mid(at, 2).toInt(); };
    const int year = digits.left(4).toInt();
    // Parts not given count as 1, so "2003" is tested as 2003-01-01. QDate then refuses a day its
    // month lacks, such as 20030230.
    const int month = digits.size() >= 6 ? part(4) : 1;
    const int day = digits.size() >= 8 ? part(6) : 1;
    return year >= 1 && QDate(year, month, day).isValid() &&
           (digits.size() < 10 || part(8) <= 23) && (digits.size() < 12 || part(10) <= 59) &&
           (digits.size() < 14 || part(12) <= 59);
}

}  // namespace

// Expects digits only. An odd length is tried with each possible next digit: "20031" passes
// because 200310 is a month, but "20032" fails, as 200320 to 200329 are none.
bool NamePrefixIsMoment(const QString& digits) {
    if (digits.size() < 4 || digits.size() > 14) {
        return false;
    }
    if (digits.size() % 2 == 0) {
        return WholeMoment(digits);
    }
    // A last part of one digit: some second digit must make it one.
    for (char16_t last = u'0'; last <= u'9'; ++last) {
        if (WholeMoment(QString(digits + QChar(last)))) {
            return true;
        }
    }
    return false;
}

bool NameWithin(const QString& name, const std::optional<DaySpan>& from,
                const std::optional<DaySpan>& to) {
    if (!from && !to) {
        return true;
    }
    const std::optional<QDate> day = EntryNameDay(name);
    if (!day) {
        return false;
    }
    // A missing bound is open. With 2003-05 as both bounds, from->first is 1 May and to->last is
    // 31 May, so the whole month is included.
    return (!from || *day >= from->first) && (!to || *day <= to->last);
}

QStringList NamesWithin(const QStringList& listing, const std::optional<DaySpan>& from,
                        const std::optional<DaySpan>& to) {
    QStringList names;
    for (const QString& name : listing) {
        if (NameWithin(name, from, to)) {
            names.append(name);
        }
    }
    return names;
}

QString NamePrefixFor(const QString& text) {
    const QString form = text.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression allowed(QStringLiteral(R"(^[0-9][0-9/\-.:T 年月日時分秒]*$)"));
    if (!allowed.match(form).hasMatch()) {
        return {};
    }
    // Each part after the year is two digits; a single one gets its zero.
    static const QRegularExpression parts(QStringLiteral("[0-9]+"));
    // "2003/5/14" becomes 20030514 by this padding. Digits typed without separators are kept as
    // they are, so "20031" stays an unfinished month and does not become 200301.
    const bool separated = form.size() > 4 && !form.at(4).isDigit();
    QString digits;
    bool first = true;
    for (auto it = parts.globalMatch(form); it.hasNext();) {
        const QString part = it.next().captured();
        digits += (!first && separated && part.size() == 1) ? u'0' + part : part;
        first = false;
    }
    // The length limits are those of NamePrefixIsMoment, from a year alone to a full second.
    // "2003/13" still gives 200313 here; that check is what refuses it.
    return digits.size() >= 4 && digits.size() <= 14 ? digits : QString();
}
