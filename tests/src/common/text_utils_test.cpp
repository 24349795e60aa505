/*
 * Fixes the exact behaviour of the text helpers, mostly through tables of inputs and results. The
 * cases concentrate on the edges: empty text, a missing separator, runs of blanks, characters
 * whose GBK bytes contain an ASCII separator, and casing outside ASCII. One test chains three
 * helpers as a picker answer needs them, and the last ones check log formats and values from the
 * system.
 */
#include "common/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char *text;
    char16_t separator;
    // L or R in either case picks the side; with another character the text comes back whole.
    char16_t side;
    const char *expected;
};

// A supplier name whose GBK bytes hold 0x7C ("|") as the second byte of 亅, 億 and 東.
const char *const GbkPipeName = "億東亅商行";

class SplitFieldTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitFieldTest, TakesThePartBeforeOrAfterTheFirstSeparator)
{
    const SplitCase &c = GetParam();
    EXPECT_EQ(SplitField(QString::fromUtf8(c.text), QChar(c.separator), QChar(c.side)),
              QString::fromUtf8(c.expected))
        << c.text << " sep " << char(c.separator) << " side " << char(c.side);
}

// A missing separator and an empty side differ: "<全部>" comes back whole for both sides, while
// "01-" gives an empty right part. Only the first separator cuts, so the right part of "1|a|b" is
// "a|b".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFieldTest,
    testing::Values(SplitCase {"0101-饮料", u'-', u'L', "0101"},
                    SplitCase {"0101-饮料", u'-', u'R', "饮料"},
                    SplitCase {"0101-饮料", u'-', u'l', "0101"},
                    SplitCase {"0101-饮料", u'-', u'r', "饮料"},
                    SplitCase {"0101-饮料", u'-', u'X', "0101-饮料"},
                    SplitCase {"0101-饮料", u'-', u' ', "0101-饮料"},
                    SplitCase {"<全部>", u'-', u'L', "<全部>"},
                    SplitCase {"<全部>", u'-', u'R', "<全部>"}, SplitCase {"", u'-', u'L', ""},
                    SplitCase {"", u'-', u'R', ""}, SplitCase {"1|a|b", u'|', u'R', "a|b"},
                    SplitCase {"1|a|b", u'|', u'L', "1"}, SplitCase {"01-a-b", u'-', u'L', "01"},
                    SplitCase {"01-", u'-', u'R', ""}, SplitCase {"01-", u'-', u'L', "01"},
                    SplitCase {"-name", u'-', u'L', ""}, SplitCase {"-name", u'-', u'R', "name"},
                    // The separator is searched by character, never inside a GBK character.
                    SplitCase {"億東亅商行", u'|', u'L', "億東亅商行"},
                    SplitCase {"億東亅商行", u'|', u'R', "億東亅商行"},
                    SplitCase {"1|億東亅商行|東", u'|', u'R', "億東亅商行|東"},
                    SplitCase {"億東-亅", u'-', u'L', "億東"}));

// Proves the premise of the pipe cases above. The three characters 億, 東 and 亅 each bring one 0x7C
// byte and 商行 brings none, hence 3; without those bytes the cases would pass for the wrong reason.
TEST(TextUtils, TheGbkTestNameReallyHoldsThePipeByte)
{
    QStringEncoder gbk("GBK");
    // GBK is not among Qt's built-in encodings, so whether the encoder is valid depends on the Qt
    // build.
    ASSERT_TRUE(gbk.isValid());
    const QByteArray bytes = gbk.encode(QString::fromUtf8(GbkPipeName));
    EXPECT_EQ(bytes.count('|'), 3);
}

struct WordsCase
{
    const char *text;
    // Only the words added by the call; the test puts its own "kept" entry in front.
    QStringList expected;
};

class SplitWordsTest : public testing::TestWithParam<WordsCase>
{
};

TEST_P(SplitWordsTest, AppendsTheSpaceSeparatedWords)
{
    // The entry already in the list must survive, as the helper appends and does not clear.
    QStringList list {QStringLiteral("kept")};
    SplitWords(QString::fromUtf8(GetParam().text), list);
    EXPECT_EQ(list, QStringList {QStringLiteral("kept")} + GetParam().expected);
}

// Only the space separates, so "a\tb" stays one word. Runs of spaces produce no empty words, and
// repeated words are all kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    testing::Values(WordsCase {"   0001    0002  ", {"0001", "0002"}}, WordsCase {"", {}},
                    WordsCase {"     ", {}}, WordsCase {"a", {"a"}},
                    WordsCase {"a a b", {"a", "a", "b"}}, WordsCase {"a\tb c", {"a\tb", "c"}},
                    WordsCase {"億東 亅", {QString::fromUtf8("億東"), QString::fromUtf8("亅")}}));

struct ReplaceCase
{
    const char *text;
    const char *search;
    const char *replacement;
    // When false, ASCII letters match in either case.
    bool caseSensitive;
    const char *expected;
};

class ReplaceTextTest : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceTextTest, ReplacesEveryOccurrenceOnce)
{
    const ReplaceCase &c = GetParam();
    EXPECT_EQ(ReplaceText(QString::fromUtf8(c.text), QString::fromUtf8(c.search),
                          QString::fromUtf8(c.replacement), c.caseSensitive),
              QString::fromUtf8(c.expected));
}

// Replaced text is not searched again: "aaa" with a to aa ends at six letters instead of growing
// on, and "aaaa" with aa to a gives "aa", not "a". An empty search text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextTest,
    testing::Values(ReplaceCase {"01|02|03", "|", " ", false, "01 02 03"},
                    ReplaceCase {"Abc abc ABC", "abc", "x", false, "x x x"},
                    ReplaceCase {"Abc abc ABC", "abc", "x", true, "Abc x ABC"},
                    ReplaceCase {"abc", "", "x", false, "abc"},
                    ReplaceCase {"", "a", "x", false, ""},
                    ReplaceCase {"aaa", "a", "aa", false, "aaaaaa"},
                    ReplaceCase {"aaaa", "aa", "a", true, "aa"},
                    ReplaceCase {"億東亅|x", "|", " ", false, "億東亅 x"},
                    // Casing touches ASCII letters only: Ä is not folded onto ä.
                    ReplaceCase {"Äpfel äpfel", "äpfel", "x", false, "Äpfel x"}));

TEST(TextUtils, PickerResultBecomesCodes)
{
    // A multi-choice picker answer: status field, then the chosen codes.
    const QString result = QString::fromUtf8("1|0001|億東亅|0003");
    // SplitField drops the status and leaves "0001|億東亅|0003", ReplaceText makes the pipes spaces,
    // and SplitWords collects three codes. A code that itself held a space would come out as two.
    QStringList codes;
    SplitWords(ReplaceText(SplitField(result, u'|', u'R'), QStringLiteral("|"), QStringLiteral(" "),
                           false),
               codes);
    EXPECT_EQ(codes, (QStringList {"0001", QString::fromUtf8("億東亅"), "0003"}));
}

// The cut is made at the first space, and that one space goes with the word. Two spaces in a row
// therefore give an empty word in between, so an empty result does not mean that the text is used
// up; a caller has to look at the remaining text.
TEST(TextUtils, NextWordCutsTheFirstWord)
{
    QString text = QStringLiteral("\tab  cd ");
    EXPECT_EQ(NextWord(text), QStringLiteral("ab"));
    EXPECT_EQ(text, QStringLiteral(" cd "));
    EXPECT_EQ(NextWord(text), QString());
    EXPECT_EQ(text, QStringLiteral("cd "));
    EXPECT_EQ(NextWord(text), QStringLiteral("cd"));
    EXPECT_EQ(text, QString());
    // Control characters do not end a word but are trimmed from its ends, like the tab before "ab"
    // above.
    text = QStringLiteral("\x01last\x1f");
    EXPECT_EQ(NextWord(text), QStringLiteral("last"));
    EXPECT_TRUE(text.isEmpty());
}

TEST(TextUtils, StripLeadingRemovesTheRunOnly)
{
    EXPECT_EQ(StripLeading(QStringLiteral("000120"), u'0'), QStringLiteral("120"));
    // A text made up of the character alone becomes empty; no last zero is kept.
    EXPECT_EQ(StripLeading(QStringLiteral("0000"), u'0'), QString());
    EXPECT_EQ(StripLeading(QString(), u'0'), QString());
    EXPECT_EQ(StripLeading(QStringLiteral(" a "), u' '), QStringLiteral("a "));
}

TEST(TextUtils, AsciiCasingLeavesOtherLettersAlone)
{
    // QString::toUpper would also change ä and turn ß into SS; here only k and c may change.
    EXPECT_EQ(AsciiUpper(QString::fromUtf8("kc-äß億")), QString::fromUtf8("KC-äß億"));
    EXPECT_EQ(AsciiLower(QString::fromUtf8("KC-ÄÉ億")), QString::fromUtf8("kc-ÄÉ億"));
    // Only codes of 32 or less are trimmed, not the ideographic space.
    EXPECT_EQ(TrimControl(QString::fromUtf8("\r\n 　a　 \x01")), QString::fromUtf8("　a　"));
}

TEST(TextUtils, LogDateAndTimeAreFixedWidth)
{
    // A three-digit year and one-digit parts show the zero padding: 987 becomes 0987, and 7:8:9
    // becomes 07:08:09.
    const QDateTime when(QDate(987, 3, 4), QTime(7, 8, 9));
    EXPECT_EQ(FormatLogDate(when), QStringLiteral("0987-03-04"));
    EXPECT_EQ(FormatLogTime(when), QStringLiteral("07:08:09"));
    const QDateTime evening(QDate(2024, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(FormatLogDate(evening), QStringLiteral("2024-12-31"));
    EXPECT_EQ(FormatLogTime(evening), QStringLiteral("23:59:58"));
}

TEST(TextUtils, ComputerNameAndWorkingDirectoryComeFromTheSystem)
{
    EXPECT_FALSE(GetComputerNameText().isEmpty());
    const QString dir = GetCurrentDirText();
    EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    // Canonical paths are compared so that a symbolic link in one of the two spellings does not
    // matter.
    EXPECT_EQ(QFileInfo(dir).canonicalFilePath(),
              QFileInfo(QDir::currentPath()).canonicalFilePath());
}

} // namespace
