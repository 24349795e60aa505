/*
 * Checks the reading and writing of fields in a fixed-size login block, where texts are GBK bytes
 * of a set width and numbers are four bytes in little-endian order. The blocks are mostly filled
 * with a marker byte first, so that a read or write going past its field shows up in the result or
 * in the neighbouring bytes. Some checks use literal offsets instead of the named fields, which
 * pins the layout itself and not just the agreement of reader and writer.
 */
#include "os/LoginBlock.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace lb = os::loginblock;

namespace {

// GBK takes one byte for an ASCII character and two for a Chinese one, and the field widths count
// these bytes: four Chinese characters fill the eight of the user name.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

struct TextCase
{
    const char *name;
    lb::Field field;
    QByteArray bytes; // the field's content; the rest of the block is 'X'
    QString expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextFieldTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(TextFieldTest, TakesExactlyTheFieldAndTrims)
{
    const TextCase &c = GetParam();
    // A shorter content would leave some of the 'X' filling inside the field and spoil the
    // expected text.
    ASSERT_EQ(c.bytes.size(), c.field.width) << "a case gives the whole field";
    std::array<unsigned char, lb::Size> block;
    block.fill('X'); // neighbours that would show if the reader took a byte too many
    std::memcpy(block.data() + c.field.offset, c.bytes.constData(), std::size_t(c.bytes.size()));
    EXPECT_EQ(lb::readText(block.data(), c.field), c.expected);
}

// The width is in bytes, so a Chinese text has to be encoded before it is padded. The text must
// not be longer than the width.
QByteArray padded(const QByteArray &text, int width, char pad)
{
    return text + QByteArray(width - text.size(), pad);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldTest,
    testing::Values(
        TextCase {"FillsItsWidth", lb::UserCode, "000123", "000123"},
        TextCase {"AliasFillsItsWidth", lb::DbAlias, QByteArray(30, 'a'), QString(30, 'a')},
        TextCase {"SpacePadding", lb::DbAlias, padded("demo", 30, ' '), "demo"},
        TextCase {"ZeroPadding", lb::DbPassword, padded("dev", 10, '\0'), "dev"},
        TextCase {"LeadingBlanks", lb::UserCode, padded("  12", 6, '\0'), "12"},
        TextCase {"ControlCharactersAtBothEnds", lb::RightsUserCode, "\t\n12\x1f ", "12"},
        TextCase {"InnerBlankKept", lb::DbAlias, padded(" my shop", 30, ' '), "my shop"},
        TextCase {"AllSpaces", lb::RightsUserCode, QByteArray(6, ' '), ""},
        TextCase {"AllZeroBytes", lb::DbPassword, QByteArray(10, '\0'), ""},
        TextCase {"FourChineseCharacters", lb::UserName, gbk("欧阳明月"), "欧阳明月"},
        TextCase {"ChineseWithPadding", lb::UserName, padded(gbk("张三"), 8, ' '), "张三"},
        // 亅 is 0x81 0x7C in GBK: its second byte is '|'.
        TextCase {"TrailByteLikeBar", lb::UserName, padded(gbk("亅|亅"), 8, '\0'), "亅|亅"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(LoginBlockNumbers, ReadLittleEndianAtTheirOffsets)
{
    std::array<unsigned char, lb::Size> block;
    block.fill(0xFF);
    // 0x01020304 has a different byte in each place and is stored as 04 03 02 01, so a wrong order
    // cannot go unnoticed. -7 is stored as F9 FF FF FF and shows that the sign survives.
    const std::array<std::pair<int, qint32>, 4> numbers {{{lb::QtyDecimals, 2},
                                                          {lb::JPriceDecimals, 4},
                                                          {lb::PfPriceDecimals, 0x01020304},
                                                          {lb::HostFlag, -7}}};
    for (const auto &[offset, value] : numbers) {
        // Shifting the unsigned copy gives the plain two's complement bytes for the negative value
        // too.
        const quint32 u = quint32(value);
        for (int i = 0; i < 4; ++i)
            block[std::size_t(offset + i)] = (u >> (8 * i)) & 0xFF;
    }
    for (const auto &[offset, value] : numbers)
        EXPECT_EQ(lb::readInt(block.data(), offset), value) << "offset " << offset;

    lb::writeInt(block.data(), lb::QtyDecimals, 3);
    // The lowest byte comes first: 3 at 284, then zeros up to 287.
    EXPECT_EQ(block[284], 3);
    EXPECT_EQ(block[287], 0);
    EXPECT_EQ(lb::readInt(block.data(), lb::JPriceDecimals), 4) << "neighbour untouched";
}

TEST(LoginBlockWrite, PadsWithZeroBytesAndReadsBack)
{
    std::array<unsigned char, lb::Size> block;
    block.fill('X');
    EXPECT_TRUE(lb::writeText(block.data(), lb::DbAlias, "demo"));
    // The alias takes the 30 bytes from 73 to 102, so 72 and 103 are the neighbours that must keep
    // their 'X'.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block.data()) + 73, 30),
              padded("demo", 30, '\0'));
    EXPECT_EQ(block[72], 'X');
    EXPECT_EQ(block[103], 'X');
    EXPECT_EQ(lb::readText(block.data(), lb::DbAlias), "demo");
}

TEST(LoginBlockWrite, NeverSplitsATwoByteCharacter)
{
    std::array<unsigned char, lb::Size> block {};
    // Five characters are ten bytes: the fifth does not fit into the eight of the user name.
    EXPECT_FALSE(lb::writeText(block.data(), lb::UserName, "欧阳明月光"));
    EXPECT_EQ(lb::readText(block.data(), lb::UserName), "欧阳明月");

    // Six bytes take "abcd" and one character; with "abcde" the character would need a seventh.
    EXPECT_FALSE(lb::writeText(block.data(), lb::UserCode, "abcd张三"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block.data()) + 296, 6), gbk("abcd张"));
    EXPECT_FALSE(lb::writeText(block.data(), lb::UserCode, "abcde张"));
    // The sixth byte is zero and not the first half of the character that was left out.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block.data()) + 296, 6),
              padded("abcde", 6, '\0'));
}

TEST(LoginBlock, NoBlockReadsEmpty)
{
    // Without a block both readers fall back to an empty value instead of reading through the null
    // pointer.
    EXPECT_EQ(lb::readText(nullptr, lb::DbAlias), "");
    EXPECT_EQ(lb::readInt(nullptr, lb::QtyDecimals), 0);
}

} // namespace
