// What the string tests compare: a text's bytes as a std::string, after
// checking that the NUL sits right after length() bytes.
#ifndef MIVO_TESTS_TEXT_CONTENTS_H
#define MIVO_TESTS_TEXT_CONTENTS_H

#include "mivo_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline std::string contents(const mivo_string& text) {
    const char* bytes = text;
    if (bytes == nullptr) {
        ADD_FAILURE() << "a text gave a null pointer";
        return {};
    }
    EXPECT_EQ(std::strlen(bytes), text.length()) << "NUL not right after the text";
    return std::string(bytes, text.length());
}

inline std::vector<std::string> contents(const mivo_stringlist& list) {
    std::vector<std::string> items;
    for (const mivo_string& item : list) items.push_back(contents(item));
    EXPECT_EQ(items.size(), list.count());
    return items;
}

#endif
