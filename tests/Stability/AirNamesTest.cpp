#include "Stability/LogRedaction.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;      // UTF-8
    const char* expected;  // UTF-8
};

// The maker's product names as the devices give them stay exactly as they are; any other name,
// however close to one, shows only its length in Unicode characters.
TEST(DeviceNameForLog, KeepsExactlyTheProductsNamesAndShowsEveryOtherByItsLength) {
    const NameCase cases[] = {
        {"Parlon3 by Tarvo", "Parlon3 by Tarvo"},
        {"Parlon2 by Tarvo", "Parlon2 by Tarvo"},
        {"Parlon2 UC by Tarvo", "Parlon2 UC by Tarvo"},
        {"Dialon by Tarvo", "Dialon by Tarvo"},
        {"Kivo480", "Kivo480"},
        {"Kivo470", "Kivo470"},
        {"Parlon2", "Parlon2"},
        {"Parlon3", "Parlon3"},
        {"Dialon", "Dialon"},
        {"Parlon3 ", "<name, 8 characters>"},
        {" Parlon3 by Tarvo", "<name, 17 characters>"},
        {"parlon3 by tarvo", "<name, 16 characters>"},
        {"Parlon3 by Tarvo\xE2\x80\x8B", "<name, 17 characters>"},  // a zero-width space behind
        {"Parlon3 by Ada", "<name, 14 characters>"},
        {"Ada's laptop", "<name, 12 characters>"},
        {"", "<name, 0 characters>"},
        {"A", "<name, 1 character>"},
        {"\xE5\xBC\xA0\xE4\xBC\x9F\xE7\x9A\x84\xE6\x89\x8B\xE6\x9C\xBA", "<name, 5 characters>"},  // 张伟的手机
        {"\xF0\x9F\x8E\xA7 Ada", "<name, 5 characters>"},                                         // 🎧 Ada
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "<name, 3 characters>"},                 // 👩‍💻
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(deviceNameForLog(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

} // namespace
