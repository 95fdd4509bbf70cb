/*
 * Checks the path from a host's raw bytes to an accepted request, one step at a time and without a
 * window. LocaleToWide turns bytes into wide text, TrimTrailingLineEnds and SplitFields cut such
 * text into fields, ParseDecimal reads the numbers, and ParseGiftCommand yields the kind and the
 * GiftRequest. AcceptedKeys is tested apart from these, as the set that tells a new key triple
 * from a repeated one.
 */
#include <gtest/gtest.h>

#include "app/accepted_keys.h"
#include "app/gift_command.h"
#include "platform/locale_text.h"

// Leading blanks are skipped, an optional sign is read, and digits count up to the first other
// character, so "\t 12 3" gives 12. No digits give 0, and values past the 32-bit range stop at its
// ends: 2147483648 becomes 2147483647.
TEST(GiftCommand, DecimalRule) {
    struct Case {
        const wchar_t* text;
        std::int32_t want;
    } cases[] = {
        {L"1000020", 1000020},   {L"  1000020", 1000020}, {L"1000020x", 1000020}, {L"\"1000020", 0},
        {L"", 0},                {L"-42", -42},           {L"+7", 7},             {L"abc", 0},
        {L"2147483647", 2147483647}, {L"2147483648", 2147483647}, {L"99999999999999999999", 2147483647},
        {L"-2147483648", -2147483647 - 1}, {L"-2147483649", -2147483647 - 1}, {L"\t 12 3", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.want) << std::wstring(c.text).size();
}

// Each semicolon adds a field even when nothing follows it, so eight of them alone make nine.
TEST(GiftCommand, FieldsAndTrimming) {
    struct Case {
        const wchar_t* text;
        std::size_t fields;
    } cases[] = {
        {L"", 1}, {L"a", 1}, {L";;;;;;;;", 9}, {L"1;2;3;4;5;6;7;8;", 9}, {L"a;b\r\n", 2}, {L"\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFields(TrimTrailingLineEnds(c.text)).size(), c.fields) << std::wstring(c.text).size();
    EXPECT_EQ(TrimTrailingLineEnds(L"x;y\r\n\r\n"), L"x;y");
    EXPECT_EQ(TrimTrailingLineEnds(L"\n"), L"\n");  // the first character is never removed
    EXPECT_EQ(TrimTrailingLineEnds(L"\r\n"), L"\r");
}

TEST(GiftCommand, ParsesTheNineFieldExample) {
    const ParsedGiftCommand p =
        ParseGiftCommand(L"1000020;Viewer01;sent a balloon;C:\\avatars\\viewer01.png;;1;42;7;1001\r\n");
    ASSERT_TRUE(p.enoughFields);
    EXPECT_EQ(p.nKind, 1000020);
    EXPECT_EQ(p.request.m_sBannerLine1, L"Viewer01");
    EXPECT_EQ(p.request.m_sBannerLine2, L"sent a balloon");
    EXPECT_EQ(p.request.m_sAvatarImage, L"C:\\avatars\\viewer01.png");
    EXPECT_EQ(p.request.m_nVariant, 1);
    EXPECT_EQ(p.request.m_nKey1, 42);
    EXPECT_EQ(p.request.m_nKey2, 7);
    EXPECT_EQ(p.request.m_nKey3, 1001);
}

TEST(GiftCommand, FieldCountLimits) {
    EXPECT_FALSE(ParseGiftCommand(L"1000020;a;b;c;d;1;2").enoughFields);  // seven fields
    const ParsedGiftCommand eight = ParseGiftCommand(L"1000020;a;b;c;d;1;2;3");
    ASSERT_TRUE(eight.enoughFields);  // eight fields: accepted with the third key part 0
    EXPECT_EQ(eight.request.m_nKey3, 0);
    const ParsedGiftCommand empty = ParseGiftCommand(L";;;;;;;;");
    ASSERT_TRUE(empty.enoughFields);
    EXPECT_EQ(empty.nKind, 0);
    // An empty field that is present reads as 0 and replaces the record's default variant of 1.
    EXPECT_EQ(empty.request.m_nVariant, 0);
}

TEST(GiftCommand, HostBytesWithoutALocaleAreReadAsUtf8) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows reads a host's bytes in its ANSI code page; there is no \"C\" locale";
#endif
    // Tests run in the "C" locale, as a host started without LANG does.
    const std::string utf8 = "1000020;\xE5\xB0\x8F\xE6\x98\x8E;b;c;;1;1;1;1";
    EXPECT_EQ(platform::LocaleToWide(utf8.data(), utf8.size(), true), L"1000020;小明;b;c;;1;1;1;1");
    // Bytes that are not text give an empty text (strict) or replacement characters (command line).
    const std::string bad = "ab\xFF\xFE";
    // Strict conversion drops the whole text, the good "ab" included; the other mode keeps "ab"
    // and replaces each bad byte.
    EXPECT_EQ(platform::LocaleToWide(bad.data(), bad.size(), true), L"");
    EXPECT_EQ(platform::LocaleToWide(bad.data(), bad.size(), false), L"ab\uFFFD\uFFFD");
}

TEST(AcceptedKeys, FindsEveryKeyOnceAcrossMergesAndRefusesRepeats) {
    AcceptedKeys keys;
    // Keys out of order, enough of them to merge the recent tail into the sorted array many times;
    // keys that differ in one number only must stay apart.
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so n takes each value from 0 to 999 once, in the order
        // 0, 919, 838 and so on.
        const int n = (i * 7919) % 1000;
        ASSERT_TRUE(keys.Insert({n, 7, 1})) << n;
        ASSERT_TRUE(keys.Insert({7, n, 2})) << n;
    }
    EXPECT_EQ(keys.size(), 2000u);
    for (int n = 0; n < 1000; ++n) {
        ASSERT_TRUE(keys.Contains({n, 7, 1})) << n;
        ASSERT_TRUE(keys.Contains({7, n, 2})) << n;
    }
    for (const RequestKey& key : {RequestKey{0, 7, 1}, RequestKey{999, 7, 1}, RequestKey{7, 500, 2}, RequestKey{7, 7, 1}}) {
        EXPECT_TRUE(keys.Contains(key));
        EXPECT_FALSE(keys.Insert(key));
    }
    // Near misses: {0, 7, 2} differs from the accepted {0, 7, 1} in its last number only, and 1000
    // and -1 lie just outside the inserted range.
    for (const RequestKey& key : {RequestKey{1000, 7, 1}, RequestKey{0, 7, 2}, RequestKey{7, 0, 1}, RequestKey{-1, 7, 1}}) {
        EXPECT_FALSE(keys.Contains(key));
    }
    EXPECT_EQ(keys.size(), 2000u);
    EXPECT_LE(keys.HeapBytes(), 2000u * 32u);
}
