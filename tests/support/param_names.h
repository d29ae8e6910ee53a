// Names for the cases of parameterized tests: a test's name may hold only letters, digits and
// '_', so every other character of a case's label becomes '_'.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

inline std::string CaseName(std::string_view label) {
    std::string name;
    for (const char c : label) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases whose label is a field of theirs:
// NameBy<&NameCase::label>.
template <auto Field> struct NameBy {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.*Field);
    }
};

// The same for cases whose `name` field is already a test's name.
struct NameByNameField {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// The same for cases that are their own label (a string).
struct NameByValue {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param);
    }
};

} // namespace testsupport
