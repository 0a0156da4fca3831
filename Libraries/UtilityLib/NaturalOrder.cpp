// Natural order of names: digit runs compare as numbers.
#include "NaturalOrder.h"

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares digit runs by value: fewer significant digits is smaller.
int CompareNumbers(QStringView a, QStringView b)
{
    // One digit is always kept, so "000" compares as "0". Example: "007" against "12" is one digit
    // against two, so it is smaller.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int NaturalCompare(const QString& a, const QString& b, Qt::CaseSensitivity aCase)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Only when both sides sit on a digit are the entire runs compared as numbers; otherwise a
        // single character is compared, honouring aCase.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && IsDigit(a[i2]))
                ++i2;
            while (j2 < b.size() && IsDigit(b[j2]))
                ++j2;
            const int c = CompareNumbers(QStringView(a).mid(i, i2 - i), QStringView(b).mid(j, j2 - j));
            if (c != 0)
                return c;
            i = i2;
            j = j2;
            continue;
        }
        const int c = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), aCase);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the side with more left over is larger: "a" comes before
    // "a1".
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

} // namespace

bool NaturalLess(const QString& a, const QString& b)
{
    const int c = NaturalCompare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    const int d = NaturalCompare(a, b, Qt::CaseSensitive);
    // Example: "01" and "1" are equal both ways, so QString's own order decides and "01" comes
    // first.
    return d != 0 ? d < 0 : a < b; // "01" and "1" still differ
}
