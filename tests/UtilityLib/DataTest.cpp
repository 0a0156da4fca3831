/*
 * Tests for the integer array sort over the whole array or an inclusive index range, with
 * out-of-range indices clamped and short arrays untouched, and for StrToInt's parsing and its
 * error text.
 */
#include "Exceptions.h"
#include "SysConvert.h"
#include "UtyDataManage.h"

#include <algorithm>
#include <random>
#include <gtest/gtest.h>

TEST(IncSortData, SortsTheChosenRangeAscending)
{
    // The fixed seed makes the arrays repeatable; values fall in -25..24.
    std::mt19937 rng(7);
    for (int n : {2, 3, 17, 1000}) {
        TIntegerArray a(n);
        for (auto& v : a)
            v = int32_t(rng() % 50) - 25; // many duplicates
        TIntegerArray expected = a;
        std::sort(expected.begin(), expected.end());
        UtyDataManager->IncSortData_IntegerArray(a);
        EXPECT_EQ(a, expected) << n;
    }
    TIntegerArray part = {5, 4, 3, 2, 1};
    const int32_t from = 1, to = 3;
    // Indices 1..3 are inclusive: 4, 3, 2 become 2, 3, 4 while both ends stay put.
    UtyDataManager->IncSortData_IntegerArray(part, &from, &to);
    EXPECT_EQ(part, (TIntegerArray{5, 2, 3, 4, 1}));
    // Indices are clamped to the array.
    const int32_t low = -4, high = 99;
    // -4 and 99 clamp to 0 and 4, so the whole array is sorted.
    UtyDataManager->IncSortData_IntegerArray(part, &low, &high);
    EXPECT_EQ(part, (TIntegerArray{1, 2, 3, 4, 5}));
}

TEST(IncSortData, ShortArraysAreLeftAlone)
{
    TIntegerArray empty;
    UtyDataManager->IncSortData_IntegerArray(empty);
    EXPECT_TRUE(empty.empty());
    TIntegerArray one = {3};
    const int32_t start = 0, end = 5;
    UtyDataManager->IncSortData_IntegerArray(one, &start, &end);
    EXPECT_EQ(one, TIntegerArray{3});
}

TEST(StrToInt, AcceptsBlanksAndSignRejectsTheRest)
{
    struct {
        const char* text;
        int32_t value;
    } good[] = {{"2500", 2500}, {" 2500", 2500}, {"-7", -7}, {"+12", 12}, {"2147483647", 2147483647}};
    for (const auto& c : good)
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    for (const char* bad : {"", " ", "12a", "2500 ", "1.5", "abc", "2147483648", "--1"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    try {
        StrToInt("x1");
    } catch (const EConvertError& e) {
        // The message quotes the rejected text in single quotes.
        EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    }
}
