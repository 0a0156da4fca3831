/*
 * Implements TStringManager's tokenizing on 1-based cursor positions. GetNextField, GetNextNumber
 * and the GetNextAlphabet family each read one token at startID and move startID past it, or on to
 * the next token start when asked, so callers loop until they return false. DivideString and its
 * variants build on these and on the anonymous-namespace helpers, cutting text at dividers or into
 * number and non-number runs. The trimming, duplicate removal, search and decimal conversion
 * methods each work on a single string or array.
 */
#include "StringManage.h"

#include "Exceptions.h"

#include <QLocale>
#include <QSet>
#include <cmath>
#include <functional>

TStringManager* StringManager = nullptr;

namespace {

// 1-based character access; callers keep pos within 1..length.
inline QChar At(const QString& s, int32_t pos) { return s[pos - 1]; }

inline bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
inline bool IsSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); }
inline bool IsNumberStart(QChar c) { return IsSign(c) || c == QLatin1Char('.') || IsDigit(c); }
inline bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
inline bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Cursors below 1 read from the first character.
inline int32_t FirstPos(int32_t startID) { return startID < 1 ? 1 : startID; }

// Where the cursor goes after a token ending before position i.
void MoveCursor(int32_t& startID, int32_t i, bool JumpToNextStartID) { startID = JumpToNextStartID ? i : i - 1; }

// The first position from i on whose character satisfies aWanted, or 0.
int32_t FindFrom(const QString& s, int32_t i, const std::function<bool(int32_t)>& aWanted)
{
    // Positions are 1-based, so the scan includes s.size() itself.
    for (int32_t j = i; j <= s.size(); ++j)
        if (aWanted(j))
            return j;
    return 0;
}

// A non-number run: ends at a digit, at "." (when aDotNeedsDigit, only before a digit),
// and at a sign followed by a digit.
bool EndsAlphabetRun(const QString& s, int32_t i, bool aDotNeedsDigit)
{
    const QChar c = At(s, i);
    // The next character is read only when it exists, so the last position never reads past the
    // end.
    const bool digitFollows = i < s.size() && IsDigit(At(s, i + 1));
    if (IsDigit(c))
        return true;
    if (c == QLatin1Char('.'))
        return !aDotNeedsDigit || digitFollows;
    // A sign ends the run only before a digit: "x-5" stops at "-", "x-y" does not.
    return IsSign(c) && digitFollows;
}

bool ReadAlphabetRun(const QString& sMix, int32_t& startID, QString& sAlpha, bool aJump, bool JumpToNextStartID,
                     const std::function<bool(int32_t)>& aEndsRun)
{
    sAlpha.clear();
    // A cursor past the end yields nothing and leaves startID unchanged.
    if (startID > sMix.size())
        return false;
    const int32_t start = FirstPos(startID);
    int32_t i = start;
    while (i <= sMix.size() && !aEndsRun(i))
        ++i;
    sAlpha = sMix.mid(start - 1, i - start);
    // With JumpToNextStartID the cursor rests on the character that ended the run, otherwise on
    // the run's last character.
    MoveCursor(startID, i, JumpToNextStartID);
    if (aJump && i < sMix.size()) {
        // The jump skips the ending characters to where the next run begins; when none follows,
        // the cursor keeps the position set above.
        const int32_t next = FindFrom(sMix, i, [&](int32_t j) { return !aEndsRun(j); });
        if (next > 0)
            startID = next;
    }
    // A cursor already on an ending character gives an empty run and false, though startID may
    // still have moved.
    return !sAlpha.isEmpty();
}

// The pieces of DivideString: every piece before a divider, then the trimmed rest when
// it is not empty. Returns the number of dividers found (-1: nothing to cut).
int32_t CutAtDivider(const TStringManager& m, const QString& divStr, const QString& Str, QStringList& aPieces)
{
    aPieces.clear();
    // The -1 result makes DivideString leave its array empty.
    if (divStr.isEmpty() || Str.isEmpty())
        return -1;
    if (!Str.contains(divStr)) {
        aPieces.append(Str);
        return 0;
    }
    QString text = Str;
    if (divStr.size() == 1) {
        // A one-character divider: every run of it counts as one.
        const QChar d = divStr[0];
        QString collapsed;
        collapsed.reserve(text.size());
        for (qsizetype k = 0; k < text.size(); ++k)
            if (!(text[k] == d && !collapsed.isEmpty() && collapsed.back() == d))
                collapsed.append(text[k]);
        text = collapsed;
    }
    int32_t count = 0;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(divStr, from); at >= 0; at = text.indexOf(divStr, from)) {
        // Pieces before a divider are kept untrimmed; only the rest is trimmed.
        aPieces.append(text.mid(from, at - from));
        from = at + divStr.size();
        ++count;
    }
    QString rest = text.mid(from);
    // A text ending in a divider adds no rest, so the pieces number exactly the dividers.
    if (!rest.isEmpty()) {
        m.TrimLeadTailBlank(rest);
        aPieces.append(rest);
    }
    return count;
}

void CutNumberRuns(const QString& aText, const std::function<bool(QChar)>& aIsNumber, QStringList& aRuns)
{
    aRuns.clear();
    qsizetype k = 0;
    while (k < aText.size()) {
        const bool number = aIsNumber(aText[k]);
        qsizetype end = k + 1;
        // Runs alternate between number characters and the rest: "x12.5y" gives "x", "12.5", "y",
        // and "a-b" gives "a", "-", "b".
        while (end < aText.size() && aIsNumber(aText[end]) == number)
            ++end;
        aRuns.append(aText.mid(k, end - k));
        k = end;
    }
}

void RunsToArray(const QStringList& aRuns, TStringArray& Strs)
{
    // The array holds at most 256 runs; later runs are dropped like extra fields of GetT256Strings.
    const qsizetype n = std::min<qsizetype>(aRuns.size(), 256);
    Strs.assign(aRuns.begin(), aRuns.begin() + n);
}

// Integer text as the platform reads it: blanks around, optional sign, digits only.
bool ReadInt64(const QString& s, int64_t& aValue)
{
    bool ok = false;
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    for (qsizetype k = 0; k < t.size(); ++k)
        if (!IsDigit(t[k]) && !(k == 0 && IsSign(t[k])))
            return false;
    // toLongLong still reports failure on a value outside the 64-bit range.
    aValue = t.toLongLong(&ok, 10);
    return ok;
}

} // namespace

TStringManager::TStringManager() { RegisterUnitFileName(QStringLiteral("TStringManager")); }

bool TStringManager::GetNextField(const QString& sMix, const QString& sDivide, int32_t& startID, QString& sField,
                                  bool JumpToNextFieldStart) const
{
    sField.clear();
    const int32_t len = static_cast<int32_t>(sMix.size());
    if (startID > len)
        return false;
    const auto isDivider = [&](int32_t pos) { return sDivide.contains(At(sMix, pos)); };
    startID = FirstPos(startID);
    // Leading dividers are skipped, so adjacent dividers never yield an empty field. Example:
    // "a,,b" gives "a" and then "b".
    while (startID <= len && isDivider(startID))
        ++startID;
    int32_t i = startID;
    while (i <= len && !isDivider(i))
        ++i;
    sField = sMix.mid(startID - 1, i - startID);
    // Without the jump the cursor rests on the divider, or at len + 1 at the end; the next call
    // skips the dividers anyway.
    startID = i;
    if (JumpToNextFieldStart && i < len) {
        const int32_t next = FindFrom(sMix, i, [&](int32_t j) { return !isDivider(j); });
        if (next > 0)
            startID = next;
    }
    // Text with only dividers left returns false, with the cursor past the end.
    return !sField.isEmpty();
}

bool TStringManager::GetT256Strings(const QString& mixStr, const QString& sDiv, int32_t& incNum, T256Strings& aStrs,
                                    bool addDivStr) const
{
    incNum = 0;
    // Slots not filled read "0", not empty.
    aStrs.fill(QStringLiteral("0"));
    int32_t cursor = 1;
    QString field;
    while (incNum < static_cast<int32_t>(aStrs.size()) && GetNextField(mixStr, sDiv, cursor, field, true)) {
        // Example with addDivStr: "a;b" with ";" gives "a" and ";b"; the first field gets the
        // prefix only when the text starts with sDiv.
        const bool prefix = addDivStr && (incNum > 0 || mixStr.startsWith(sDiv));
        aStrs[incNum++] = prefix ? sDiv + field : field;
    }
    // At most aStrs.size() fields are read; fields beyond that are ignored.
    return incNum > 0;
}

bool TStringManager::GetNextNumber(const QString& sMix, int32_t& startID, QString& sNumber,
                                   bool JumpToNextNumberStart, bool JumpToNextStartID) const
{
    sNumber.clear();
    const int32_t len = static_cast<int32_t>(sMix.size());
    if (startID > len)
        return false;
    const int32_t start = FirstPos(startID);
    int32_t i = start;
    while (i <= len) {
        const QChar c = At(sMix, i);
        // A sign is accepted only as the first character; digits and dots follow anywhere. So
        // "-12.5x" reads "-12.5", "1.2.3" reads whole, and "-5-3" stops at the second "-".
        if (IsSign(c) ? i != start : !(IsDigit(c) || c == QLatin1Char('.')))
            break;
        ++i;
    }
    sNumber = sMix.mid(start - 1, i - start);
    MoveCursor(startID, i, JumpToNextStartID);
    // The jump goes to the next sign, dot or digit, so the next call starts on a number.
    if (JumpToNextNumberStart && i < len) {
        const int32_t next = FindFrom(sMix, i, [&](int32_t j) { return IsNumberStart(At(sMix, j)); });
        if (next > 0)
            startID = next;
    }
    // A cursor on any other character gives an empty token and false.
    return !sNumber.isEmpty();
}

bool TStringManager::GetNextNumber01(const QString& sMix, int32_t& startID, QString& sNumber,
                                     bool JumpToNextNumberStart, bool JumpToNextStartID) const
{
    const int32_t start = FirstPos(startID);
    if (!GetNextNumber(sMix, startID, sNumber, JumpToNextNumberStart, JumpToNextStartID))
        return false;
    // Only a lone sign gets the extra step below; any other token is returned as read.
    if (sNumber.size() != 1 || !IsSign(sNumber[0]))
        return true;
    const QString sign = sNumber;
    // Example: "- 5" first reads "-", then finds "5" at 3 and returns "-5" with the cursor after
    // it. When the following token has its own sign, that token is kept as it is.
    int32_t next = FindFrom(sMix, start + 1, [&](int32_t j) { return IsNumberStart(At(sMix, j)); });
    // When no number follows, the lone sign stays the result with the cursor where the first read
    // left it.
    if (next == 0)
        return true;
    QString following;
    if (!GetNextNumber(sMix, next, following, JumpToNextNumberStart, JumpToNextStartID))
        return true;
    startID = next;
    sNumber = IsSign(following[0]) ? following : sign + following;
    return true;
}

bool TStringManager::GetNextAlphabet(const QString& sMix, int32_t& startID, QString& sAlpha,
                                     bool JumpToNextAlphabetStart, bool JumpToNextStartID) const
{
    return ReadAlphabetRun(sMix, startID, sAlpha, JumpToNextAlphabetStart, JumpToNextStartID,
                           [&](int32_t i) { return EndsAlphabetRun(sMix, i, false); });
}

bool TStringManager::GetNextAlphabet_A2Z(const QString& sMix, int32_t& startID, QString& sAlpha,
                                         bool JumpToNextAlphabetStart, bool JumpToNextStartID) const
{
    return ReadAlphabetRun(sMix, startID, sAlpha, JumpToNextAlphabetStart, JumpToNextStartID,
                           [&](int32_t i) { return !IsAsciiLetter(At(sMix, i)); });
}

bool TStringManager::GetNextAlphabet01(const QString& sMix, int32_t& startID, QString& sAlpha,
                                       bool JumpToNextAlphabetStart, bool JumpToNextStartID,
                                       const QString& sExtraDiv) const
{
    sAlpha.clear();
    if (startID > sMix.size())
        return false;
    int32_t pos = FirstPos(startID);
    // Signs, dots, digits and extra dividers are skipped first, so "12abc" reads "abc".
    while (pos <= sMix.size() && (IsNumberStart(At(sMix, pos)) || sExtraDiv.contains(At(sMix, pos))))
        ++pos;
    startID = pos;
    const auto endsRun = [&](int32_t i) { return sExtraDiv.contains(At(sMix, i)) || EndsAlphabetRun(sMix, i, true); };
    // The jump is done below instead, skipping only sExtraDiv characters; a digit or sign left
    // under the cursor is skipped on the next call's entry.
    if (!ReadAlphabetRun(sMix, startID, sAlpha, false, JumpToNextStartID, endsRun))
        return false;
    if (JumpToNextAlphabetStart)
        while (startID <= sMix.size() && startID >= 1 && sExtraDiv.contains(At(sMix, startID)))
            ++startID;
    return true;
}

void TStringManager::DivideString(const QString& divStr, const QString& Str, TStringArray& Strs) const
{
    Strs.clear();
    QStringList pieces;
    const int32_t count = CutAtDivider(*this, divStr, Str, pieces);
    if (count < 0)
        return;
    // n dividers make n + 1 entries; an empty rest stays as the empty last entry.
    Strs.assign(static_cast<size_t>(count) + 1, QString());
    for (qsizetype k = 0; k < pieces.size(); ++k)
        Strs[static_cast<size_t>(k)] = pieces[k];
}

void TStringManager::DivideString01(const QString& divStr, const QString& Str, QStringList* aStrs) const
{
    if (!aStrs)
        return;
    // The count is not needed here; the list is left empty when divStr or Str is empty.
    CutAtDivider(*this, divStr, Str, *aStrs);
}

void TStringManager::DivideString02(const QString& sDivideChars, const QString& Str, QStringList* aStrs) const
{
    if (!aStrs)
        return;
    aStrs->clear();
    int32_t cursor = 1;
    QString field;
    // Any character of sDivideChars divides, and empty fields are dropped.
    while (GetNextField(Str, sDivideChars, cursor, field, true))
        aStrs->append(field);
}

void TStringManager::DivideStringNum(const QString& str, QStringList* Strs) const
{
    if (!Strs)
        return;
    QString text = str;
    // Spaces are collapsed first: "a  12 b" becomes "a 12 b" and splits into "a ", "12", " b".
    RegularString(text);
    CutNumberRuns(text, IsNumberStart, *Strs);
}

void TStringManager::DivideStringNum(const QString& str, TStringArray& Strs) const
{
    QStringList runs;
    DivideStringNum(str, &runs);
    RunsToArray(runs, Strs);
}

void TStringManager::DivideStringNum_e(const QString& str, TStringArray& Strs) const
{
    QString text = str;
    RegularString(text);
    QStringList runs;
    // "e" counts as a number character so "1.5e3" stays one run; it also splits words, so "hello"
    // gives "h", "e", "llo".
    CutNumberRuns(text, [](QChar c) { return IsNumberStart(c) || c == QLatin1Char('e'); }, runs);
    RunsToArray(runs, Strs);
}

void TStringManager::TrimLeadTailBlank(QString& str) const
{
    qsizetype first = 0;
    qsizetype last = str.size() - 1;
    // Spaces and tabs only; an all-blank text ends empty because last falls below first.
    while (first <= last && IsBlank(str[first]))
        ++first;
    while (last >= first && IsBlank(str[last]))
        --last;
    str = str.mid(first, last - first + 1);
}

void TStringManager::TrimLeadTailChar(QString& str, QChar delCh) const
{
    // Tabs are trimmed along with delCh.
    const auto trimmed = [&](QChar c) { return c == delCh || c == QLatin1Char('\t'); };
    qsizetype first = 0;
    qsizetype last = str.size() - 1;
    while (first <= last && trimmed(str[first]))
        ++first;
    while (last >= first && trimmed(str[last]))
        --last;
    str = str.mid(first, last - first + 1);
}

void TStringManager::RegularString(QString& str) const
{
    if (str.isEmpty())
        return;
    QString out;
    out.reserve(str.size());
    for (const QChar c : std::as_const(str))
        if (!(c == QLatin1Char(' ') && !out.isEmpty() && out.back() == QLatin1Char(' ')))
            out.append(c);
    // A text of spaces only keeps one space.
    if (out.size() > 1 && out.front() == QLatin1Char(' '))
        out.remove(0, 1);
    if (out.size() > 1 && out.back() == QLatin1Char(' '))
        out.chop(1);
    str = out;
}

void TStringManager::DeleteCharacter(QString& str, QChar delCh) const { str.remove(delCh); }

void TStringManager::DeleteAllBlank(QString& str) const { str.remove(QLatin1Char(' ')); }

void TStringManager::Delete_DuplicateT256Strings(T256Strings& a256s, int32_t& strNum) const
{
    // strNum is held within the array; a negative count means no entries.
    const int32_t n = std::clamp<int32_t>(strNum, 0, static_cast<int32_t>(a256s.size()));
    QSet<QString> seen;
    QStringList kept;
    for (int32_t k = 0; k < n; ++k)
        if (!seen.contains(a256s[k].toLower())) {
            seen.insert(a256s[k].toLower());
            kept.append(a256s[k]);
        }
    for (qsizetype k = 0; k < kept.size(); ++k)
        a256s[static_cast<size_t>(k)] = kept[k];
    strNum = static_cast<int32_t>(kept.size());
}

int32_t TStringManager::PosEx(const QString& subStr, const QString& str, int32_t frId, int32_t toId) const
{
    const int32_t from = FirstPos(frId);
    const int32_t to = std::min<int32_t>(toId, static_cast<int32_t>(str.size()));
    // -1 means an empty window, 0 means not found or an empty subStr.
    if (from > to)
        return -1;
    if (subStr.isEmpty())
        return 0;
    const qsizetype at = str.mid(from - 1, to - from + 1).indexOf(subStr);
    // The result counts from frId, not from the start of str: PosEx("c", "abc", 2, 3) gives 2.
    // GetSubString adds from - 1 to get a position in str.
    return at < 0 ? 0 : static_cast<int32_t>(at) + 1;
}

bool TStringManager::GetSubString(const QString& subStr, const QString& str, int32_t& subSTrL, int32_t& atId,
                                  const int32_t* pSttId, const int32_t* pEndId) const
{
    subSTrL = static_cast<int32_t>(subStr.size());
    const int32_t from = pSttId ? *pSttId : 1;
    const int32_t to = pEndId ? *pEndId : static_cast<int32_t>(str.size());
    // A bad window gives atId -1; a search that finds nothing gives atId 0; both return false.
    if (subStr.isEmpty() || str.isEmpty() || from < 1 || to > str.size() || from > to) {
        atId = -1;
        return false;
    }
    const int32_t inWindow = PosEx(subStr, str, from, to);
    // Example: "c" in "abc" from 2 gives 2 in the window, so atId is 3.
    atId = inWindow > 0 ? from + inWindow - 1 : 0;
    return atId > 0;
}

void TStringManager::StringToDecimal_Decimal(const QString& sVal, int32_t M, int32_t N, double& fVal) const
{
    bool ok = false;
    // Parsed with the system locale, so the decimal separator follows the user's settings; text
    // that does not parse throws and leaves fVal unchanged.
    const double value = QLocale::system().toDouble(sVal.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(sVal));
    fVal = value;
}

void TStringManager::StringToDecimal_LeadZeroOmitted(const QString& sVal, int32_t M, int32_t N, double& fVal) const
{
    // A dot means the text already carries its decimals, so it is parsed as written.
    if (sVal.contains(QLatin1Char('.'))) {
        StringToDecimal_Decimal(sVal, M, N, fVal);
        return;
    }
    int64_t value = 0;
    if (ReadInt64(sVal, value))
        fVal = static_cast<double>(value) / std::pow(10.0, N);
}

void TStringManager::StringToDecimal_TailZeroOmitted(const QString& sVal, int32_t M, int32_t N, double& fVal) const
{
    QString text = sVal.trimmed();
    const int32_t signWidth = !text.isEmpty() && IsSign(text[0]) ? 1 : 0;
    const int32_t wanted = std::max<int32_t>(0, M) + std::max<int32_t>(0, N) + signWidth;
    // Pads with zeros to M + N digits plus the sign: "-125" with M = 1, N = 3 becomes "-1250",
    // giving -1.25. Longer text is not cut.
    while (text.size() < wanted)
        text.append(QLatin1Char('0'));
    int64_t value = 0;
    // Text that is not an integer leaves fVal unchanged.
    if (ReadInt64(text, value))
        fVal = static_cast<double>(value) / std::pow(10.0, N);
}
