/*
 * Feeds byte arrays to StringsFileParser::parse and checks the table it returns, which is keyed by
 * the unescaped text left of the equals sign. Well-formed text has to come back complete, a
 * malformed entry may cost only itself, and broken input must not bring the parser down. The
 * parser is called without an object, so the tests share no state.
 */
#include "Components/StringsFileParser.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

TEST(StringsFileParser, EntriesCommentsAndEscapes) {
    const QByteArray text = R"(/* A table */
// line comment
"Hello" = "你好";
"Quote \"x\"" = "引号 \"x\"";
"Two\nlines" = "两\n行\t!";
"Unicode" = "\U00e9\u4e2d";
"Back\\slash"="反\\斜";
bare_key = "bare";
"Format %@" = "格式 %@";
)";
    // Starts at -1 so that the check for 0 also proves that parse writes the count.
    int skipped = -1;
    const auto table = StringsFileParser::parse(text, &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(table.value(QStringLiteral("Hello")), QStringLiteral("你好"));
    EXPECT_EQ(table.value(QStringLiteral("Quote \"x\"")), QStringLiteral("引号 \"x\""));
    EXPECT_EQ(table.value(QStringLiteral("Two\nlines")), QStringLiteral("两\n行\t!"));
    EXPECT_EQ(table.value(QStringLiteral("Unicode")), QString::fromUtf8("é中"));
    EXPECT_EQ(table.value(QStringLiteral("Back\\slash")), QStringLiteral("反\\斜"));
    EXPECT_EQ(table.value(QStringLiteral("bare_key")), QStringLiteral("bare"));
    EXPECT_EQ(table.value(QStringLiteral("Format %@")), QStringLiteral("格式 %@"));
}

TEST(StringsFileParser, Utf16WithByteOrderMark) {
    const QString text = QStringLiteral("\"a\" = \"甲\";");
    QByteArray le("\xFF\xFE", 2);
    // The units are copied in the host's byte order, so they match the FF FE mark on a
    // little-endian machine.
    le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(StringsFileParser::parse(le).value(QStringLiteral("a")), QStringLiteral("甲"));
}

TEST(StringsFileParser, MalformedEntriesAreSkipped) {
    const QByteArray text = "\"a\" = \"1\";\n\"b\" \"2\";\n\"c\" = ;\n\"d\" = \"4\";\n\"e\" = \"unterminated";
    int skipped = 0;
    const auto table = StringsFileParser::parse(text, &skipped);
    EXPECT_EQ(table.value(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(table.value(QStringLiteral("d")), QStringLiteral("4"));
    EXPECT_FALSE(table.contains(QStringLiteral("b")));
    EXPECT_FALSE(table.contains(QStringLiteral("e")));
    // Only a lower bound: how many skips the broken entries add up to is left open.
    EXPECT_GE(skipped, 2);
}

TEST(StringsFileParser, NeverFailsOnHostileInput) {
    const QByteArray cases[] = {"", "\"", "\\", "/*", "\"a\" = \"\\u12", "\"a\" = \"\\", "===;;;\"\"\"",
                                QByteArray("\xFF\xFE\x22", 3), QByteArray(1000, '"')};
    for (const QByteArray& c : cases) EXPECT_NO_FATAL_FAILURE(StringsFileParser::parse(c));
    // The fixed seed repeats the same junk on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray junk(random.bounded(200), '\0');
        // Ten characters and the literal's closing null make 11 choices, so null bytes turn up as
        // well.
        for (char& ch : junk) ch = "\"\\=;/* \nab"[random.bounded(11)];
        StringsFileParser::parse(junk);
    }
}
