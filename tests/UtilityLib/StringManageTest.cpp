/*
 * Tests for StringManager text routines: splitting into a fixed 256-slot array, scanning fields,
 * numbers and letters from a 1-based cursor, dividing text into lists or arrays, trimming,
 * substring search, duplicate removal and decimal conversion. Fields and Divide01 wrap the calls
 * so each case fits on one line.
 */
#include "StringManage.h"

#include "Exceptions.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// n starts at -1, so the count comes only from the call; the first n slots are returned, and the
// result flag and the full array are handed back on request.
QStringList Fields(const QString& aText, const QString& aDiv, bool aAddDiv, bool* aResult = nullptr,
                   T256Strings* aAll = nullptr)
{
    T256Strings strs;
    int32_t n = -1;
    const bool ok = StringManager->GetT256Strings(aText, aDiv, n, strs, aAddDiv);
    if (aResult)
        *aResult = ok;
    if (aAll)
        *aAll = strs;
    return QStringList(strs.begin(), strs.begin() + n);
}

QStringList Divide01(const QString& aDiv, const QString& aText)
{
    // The "stale" seed shows that the list is replaced rather than appended to.
    QStringList out{QStringLiteral("stale")};
    StringManager->DivideString01(aDiv, aText, &out);
    return out;
}

} // namespace

TEST(StringManager, T256StringsDropsEmptyFieldsAndFillsRestWithZero)
{
    bool ok = false;
    T256Strings all;
    // "a;;b;" yields two fields; the empty ones between and after are dropped, and slots 2..255
    // hold "0".
    EXPECT_EQ(Fields("a;;b;", ";", false, &ok, &all), (QStringList{"a", "b"}));
    EXPECT_TRUE(ok);
    for (size_t k = 2; k < all.size(); ++k)
        ASSERT_EQ(all[k], "0") << k;

    // Empty text and text of dividers only give no fields, a false result and "0" in every slot.
    for (const QString text : {QString(), QStringLiteral(";;;")}) {
        EXPECT_TRUE(Fields(text, ";", false, &ok, &all).isEmpty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(all[0], "0");
        EXPECT_EQ(all[255], "0");
    }
}

TEST(StringManager, T256StringsKeepsTheFirst256Fields)
{
    QStringList many;
    for (int k = 0; k < 300; ++k)
        many << QString::number(k);
    // Of 300 fields only the first 256 are kept, so the last one is "255".
    const QStringList got = Fields(many.join(';'), ";", false);
    ASSERT_EQ(got.size(), 256);
    EXPECT_EQ(got.back(), "255");
}

TEST(StringManager, T256StringsAddsDividerInFront)
{
    // With aAddDiv each field keeps the divider that came before it, and a first field without one
    // stays bare.
    EXPECT_EQ(Fields(";a;b", ";", true), (QStringList{";a", ";b"}));
    EXPECT_EQ(Fields("a;b", ";", true), (QStringList{"a", ";b"}));
    // Message lines: every character of the divider argument divides.
    EXPECT_EQ(Fields("one\r\rtwo\r", "\r", false), (QStringList{"one", "two"}));
    EXPECT_EQ(Fields(QString::fromUtf8("Übung;日本;x"), ";", false), (QStringList{QString::fromUtf8("Übung"),
                                                                                   QString::fromUtf8("日本"), "x"}));
}

TEST(StringManager, GetNextFieldMovesTheCursorToTheNextField)
{
    // Cursors count from 1: "x" is read, both commas are skipped, and the cursor lands on "y" at
    // 4; after "y" it is 5, one past the end, and a further call fails without moving it.
    int32_t cursor = 1;
    QString field;
    EXPECT_TRUE(StringManager->GetNextField("x,,y", ",", cursor, field, true));
    EXPECT_EQ(field, "x");
    EXPECT_EQ(cursor, 4);
    EXPECT_TRUE(StringManager->GetNextField("x,,y", ",", cursor, field, true));
    EXPECT_EQ(field, "y");
    EXPECT_EQ(cursor, 5);
    EXPECT_FALSE(StringManager->GetNextField("x,,y", ",", cursor, field, true));
    EXPECT_EQ(cursor, 5);

    // Without the jump the cursor rests on the divider that ended the field.
    cursor = 1;
    EXPECT_TRUE(StringManager->GetNextField("ab, c", ", ", cursor, field, false));
    EXPECT_EQ(cursor, 3);
}

TEST(StringManager, GetNextNumberReadsTheTokenAtTheCursor)
{
    struct Case {
        const char* text;
        int32_t start;
        bool jumpNumber, jumpNext;
        bool result;
        const char* token;
        int32_t cursor;
    };
    // With jumpNext the cursor ends one past the token, e.g. "-12.5" spans 1..5 so it ends at 6;
    // with jumpNumber it moves on to the start of the next number.
    const Case cases[] = {
        {"-12.5abc", 1, false, true, true, "-12.5", 6},
        {"12-3", 1, false, true, true, "12", 3},         // a sign after the first position ends it
        {"12-3", 1, false, false, true, "12", 2},        // cursor on the token's last character
        {"abc", 1, false, true, false, "", 1},           // not a number: cursor stays
        {"7 x 1.2.3", 1, true, true, true, "7", 5},      // jump to the next number start
        {"7 x 1.2.3", 5, false, true, true, "1.2.3", 10}, // not validated
        {"-", 1, false, true, true, "-", 2},
        {"12", 3, true, true, false, "", 3},             // past the end
    };
    for (const Case& c : cases) {
        int32_t cursor = c.start;
        QString token;
        EXPECT_EQ(StringManager->GetNextNumber(c.text, cursor, token, c.jumpNumber, c.jumpNext), c.result) << c.text;
        EXPECT_EQ(token, c.token) << c.text;
        EXPECT_EQ(cursor, c.cursor) << c.text;
    }
}

TEST(StringManager, DivideStringKeepsEmptyInnerPiecesAndTrimsTheLast)
{
    // With a single space as divider, runs of blanks collapse, a leading run yields one empty
    // piece and the trailing blank is dropped.
    EXPECT_EQ(Divide01(" ", "  12  34 5 "), (QStringList{"", "12", "34", "5"}));
    EXPECT_EQ(Divide01(" ", "abc"), (QStringList{"abc"}));
    EXPECT_EQ(Divide01(" ", "0 1 2"), (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(Divide01("", "a b").isEmpty());
    EXPECT_TRUE(Divide01(" ", "").isEmpty());
    // A divider word: no collapsing, empty inner pieces stay, the rest is trimmed.
    EXPECT_EQ(Divide01("::", "a::::b:: c\t"), (QStringList{"a", "", "b", "c"}));
    EXPECT_EQ(Divide01(" ", "a b\t"), (QStringList{"a", "b"}));

    TStringArray array{"stale"};
    // The array form keeps the trailing empty piece of "a b ", while DivideString01 on the same
    // text drops it.
    StringManager->DivideString(" ", "a b ", array);
    EXPECT_EQ(array, (TStringArray{"a", "b", ""}));
    EXPECT_EQ(Divide01(" ", "a b "), (QStringList{"a", "b"}));
    StringManager->DivideString(" ", "", array);
    EXPECT_TRUE(array.empty());
    StringManager->DivideString01(" ", "a b", nullptr); // absent list: nothing happens
}

TEST(StringManager, Trimming)
{
    struct Case {
        const char* in;
        const char* blank;   // TrimLeadTailBlank
        const char* regular; // RegularString
    };
    // TrimLeadTailBlank strips spaces and tabs at both ends; RegularString collapses space runs
    // and drops end spaces but keeps tabs, except that all spaces become one space.
    const Case cases[] = {
        {" \t x y \t", "x y", "\t x y \t"},
        {" \t ", "", "\t"},
        {"   ", "", " "},
        {"", "", ""},
        {"  a   b  ", "a   b", "a b"},
    };
    for (const Case& c : cases) {
        QString blank = c.in, regular = c.in;
        StringManager->TrimLeadTailBlank(blank);
        StringManager->RegularString(regular);
        EXPECT_EQ(blank, c.blank) << c.in;
        EXPECT_EQ(regular, c.regular) << c.in;
    }
    QString s = "xx\tax x";
    StringManager->TrimLeadTailChar(s, 'x');
    // The leading x's and the tab go, and so does the final x; the space before it stays.
    EXPECT_EQ(s, "ax ");
}

TEST(StringManager, TheOtherTextRoutines)
{
    EXPECT_EQ(StringManager->PosEx("cd", "abcdef", 2, 10), 2);
    EXPECT_EQ(StringManager->PosEx("ef", "abcdef", 2, 5), 0);
    EXPECT_EQ(StringManager->PosEx("a", "abc", 3, 2), -1);

    int32_t len = 0, at = 0;
    const int32_t from = 3;
    // Searching from 3 finds the second "ab" at 4 with length 2; an empty pattern fails and sets
    // the position to -1.
    EXPECT_TRUE(StringManager->GetSubString("ab", "abxab", len, at, &from));
    EXPECT_EQ(len, 2);
    EXPECT_EQ(at, 4);
    EXPECT_FALSE(StringManager->GetSubString("", "abc", len, at));
    EXPECT_EQ(at, -1);

    T256Strings strs;
    strs.fill("tail");
    strs[0] = "A";
    strs[1] = "b";
    strs[2] = "a";
    strs[3] = "B";
    strs[4] = "c";
    int32_t n = 5;
    // Letter case is ignored: "a" repeats "A" and "B" repeats "b", so first occurrences stay and
    // the count drops from 5 to 3.
    StringManager->Delete_DuplicateT256Strings(strs, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(QStringList(strs.begin(), strs.begin() + 3), (QStringList{"A", "b", "c"}));

    QStringList runs;
    StringManager->DivideStringNum("  X12.5Y  -3 ", &runs);
    // Letter runs and number runs are split apart, a sign stays with its number, and leading
    // blanks are dropped.
    EXPECT_EQ(runs, (QStringList{"X", "12.5", "Y ", "-3"}));
    TStringArray arr;
    StringManager->DivideStringNum_e("1e5x", arr);
    // The _e form reads "1e5" as one number.
    EXPECT_EQ(arr, (TStringArray{"1e5", "x"}));
    StringManager->DivideString02(",;", ",a;;b,", &runs);
    // Each character of ",;" divides, and the empty pieces are dropped.
    EXPECT_EQ(runs, (QStringList{"a", "b"}));

    int32_t cursor = 1;
    QString token;
    EXPECT_TRUE(StringManager->GetNextNumber01("- 5", cursor, token, false, true));
    // The sign is joined to the number across the blank, giving "-5".
    EXPECT_EQ(token, "-5");
    cursor = 1;
    EXPECT_TRUE(StringManager->GetNextAlphabet("ab-c+1", cursor, token, false, true));
    EXPECT_EQ(token, "ab-c");
    cursor = 1;
    // The A2Z form stops at "_", while GetNextAlphabet above keeps "-" in "ab-c".
    EXPECT_TRUE(StringManager->GetNextAlphabet_A2Z("ab_c", cursor, token, false, true));
    EXPECT_EQ(token, "ab");
    cursor = 1;
    EXPECT_TRUE(StringManager->GetNextAlphabet01("12,x.y.5", cursor, token, true, true, ","));
    EXPECT_EQ(token, "x.y");
}

TEST(StringManager, CoordinateConversions)
{
    double v = -1;
    StringManager->StringToDecimal_LeadZeroOmitted("1234", 3, 2, v);
    // With 3 integer and 2 decimal digits, the last two digits of "1234" are the decimals, giving
    // 12.34.
    EXPECT_DOUBLE_EQ(v, 12.34);
    StringManager->StringToDecimal_TailZeroOmitted("-12", 2, 3, v);
    EXPECT_DOUBLE_EQ(v, -12.0); // -12000 / 1000
    StringManager->StringToDecimal_TailZeroOmitted("1x", 2, 3, v);
    EXPECT_DOUBLE_EQ(v, -12.0); // not an integer: unchanged
    // Text that is not a number, or "1.2.3", raises EConvertError.
    EXPECT_THROW(StringManager->StringToDecimal_Decimal("abc", 3, 2, v), EConvertError);
    EXPECT_THROW(StringManager->StringToDecimal_LeadZeroOmitted("1.2.3", 3, 2, v), EConvertError);
}
