/*
 * Checks the conversion between file names as bytes and as UTF-16 text, which must lose nothing
 * even when the bytes are not valid UTF-8. A byte that cannot be decoded becomes one unit, 0xDC00
 * plus its value, and encoding turns that unit back into the byte. Tables fix the exact forms,
 * while loops over byte values and random strings check that decoding and then encoding gives the
 * same bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/file_name_encoding.h"

namespace quill::platform {
namespace {

std::string roundTrip(const std::string& bytes) {
    const auto encoded = encodeFileName(decodeFileName(bytes));
    // A failed encoding turns into a text that differs from the input, so the caller's comparison
    // fails and shows it.
    return encoded ? *encoded : std::string("<unencodable>");
}

TEST(FileNameEncoding, ValidUtf8DecodesAsUsual) {
    EXPECT_EQ(decodeFileName("a.txt"), u"a.txt");
    EXPECT_EQ(decodeFileName("\xE7\x85\xA7\xE7\x89\x87.jpg"), u"照片.jpg");
    EXPECT_EQ(decodeFileName("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(decodeFileName("\xC3\xA9"), u"é");
    EXPECT_EQ(encodeFileName(u"照片\U0001F600"), "\xE7\x85\xA7\xE7\x89\x87\xF0\x9F\x98\x80");
}

TEST(FileNameEncoding, InvalidBytesBecomeEscapes) {
    // Each byte of a broken sequence gets its own escape and decoding resumes right after it: E7
    // 85 41 gives DCE7, DC85, A. That A is a separate literal because a hex escape would otherwise
    // take it as another digit.
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\xFF", u"\xDCFF"},
        {"a\x80z", u"a\xDC80z"},
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong '/'
        {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},            // overlong
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
        {"\xE7\x85", u"\xDCE7\xDC85"},                      // truncated
        {"\xE7\x85"
         "A",
         u"\xDCE7\xDC85"
         "A"},
        {"\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeFileName(c.bytes), c.text);
        EXPECT_EQ(roundTrip(c.bytes), c.bytes);
    }
}

TEST(FileNameEncoding, EveryByteValueRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(roundTrip(one), one) << b;
        // Between letters, a lead byte such as E7 is followed by a byte that cannot continue it.
        const std::string inName = "x" + one + "y";
        EXPECT_EQ(roundTrip(inName), inName) << b;
    }
}

TEST(FileNameEncoding, RandomByteStringsRoundTrip) {
    // The fixed seed repeats the same strings in each run, so the round number printed on failure
    // identifies the input.
    std::mt19937 rng(12345);
    // Bias towards bytes that start and continue multi-byte sequences.
    const unsigned char interesting[] = {0x00, 0x41, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xFF};
    for (int round = 0; round < 5000; ++round) {
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng() % 2 ? interesting[rng() % sizeof interesting] : rng() % 256);
        }
        ASSERT_EQ(roundTrip(bytes), bytes) << round;
    }
}

// Long names go through the block-wise path for their ASCII runs; whatever the mix, each piece must
// decode as it does alone, where it takes the unit-by-unit path.
TEST(FileNameEncoding, LongNamesDecodeAsTheirPieces) {
    // No atom ends in an unfinished sequence, so joining them cannot form a new character; a lone
    // C3 before 80 would decode as one À. The ASCII atoms must stay the first three, since the
    // biased pick below draws from those.
    const struct {
        std::string bytes;
        std::u16string text;
    } atoms[] = {{"a", u"a"},
                 {"Z", u"Z"},
                 {".", u"."},
                 {"\xC3\xA9", u"é"},
                 {"\xE7\x85\xA7", u"照"},
                 {"\xF0\x9F\x98\x80", u"\U0001F600"},
                 {"\xFF", u"\xDCFF"},
                 {"\x80", u"\xDC80"}};
    std::mt19937 rng(777);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        std::u16string text;
        const size_t count = rng() % 200;  // past 128 units too, which are encoded in place
        for (size_t i = 0; i < count; ++i) {
            // Mostly ASCII, so that runs of 8 and 16 form.
            const auto& atom = atoms[rng() % 4 ? rng() % 3 : rng() % std::size(atoms)];
            bytes += atom.bytes;
            text += atom.text;
        }
        ASSERT_EQ(decodeFileName(bytes), text) << round;
        ASSERT_EQ(encodeFileName(text), bytes) << round;
    }
}

TEST(FileNameEncoding, LoneSurrogatesOutsideTheEscapesCannotBeEncoded) {
    // Escapes cover only DC80 to DCFF. DC41 would stand for 0x41, which is ASCII and decodes as
    // itself.
    EXPECT_FALSE(encodeFileName(u"a\xD800").has_value());
    EXPECT_FALSE(encodeFileName(u"\xDC41").has_value());
    EXPECT_FALSE(encodeFileName(u"\xDFFF").has_value());
}

// The forms for loops over many names write into buffers that already hold text.
TEST(FileNameEncoding, AppendingAndDecodingIntoBuffers) {
    std::string out = "row\t";
    EXPECT_TRUE(appendFileName(out, u"照片\U0001F600\xDCFF.jpg"));
    EXPECT_EQ(out, "row\t\xE7\x85\xA7\xE7\x89\x87\xF0\x9F\x98\x80\xFF.jpg");
    // The first four letters can be encoded, so the failure must also take back whatever was
    // already appended.
    EXPECT_FALSE(appendFileName(out, u"late\xD800"));
    EXPECT_EQ(out, "row\t\xE7\x85\xA7\xE7\x89\x87\xF0\x9F\x98\x80\xFF.jpg");  // as it was

    std::u16string text = u"a much longer name that was there before";
    // Unlike appending, this form replaces the old text, even when the new name is shorter or
    // empty.
    decodeFileName("\xE7\x85\xA7\xFF\xF0\x9F\x98\x80", text);
    EXPECT_EQ(text, u"照\xDCFF\U0001F600");
    decodeFileName("", text);
    EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace quill::platform
