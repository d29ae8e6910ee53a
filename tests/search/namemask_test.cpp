// The masked template check answers as makefullname and comparenames do, for templates made
// from typed specs (wildcards in every place) and for split templates of any bytes, against
// names of every length up to past 8.3, with dots, wildcards, blanks, backslashes, NULs and
// bytes above 0x7F anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "search/namemask.h"
#include "search/search.h"

namespace {

// The characters names and specs are drawn from: few, so that names and templates agree often.
const std::string kAlphabet = std::string("AB. ~a\x80\xE9\xFF") + "?*\\" + std::string(1, '\0');

// Half the texts drawn hold none of '?', '*', '\\' and NUL, as most names of a listing.
std::string Draw(std::mt19937& random, std::size_t most) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    const std::size_t plain = kAlphabet.size() - 4; // where the wildcards and the rest begin
    const std::size_t last = random() % 2 == 0 ? plain - 1 : kAlphabet.size() - 1;
    for (char& c : text) {
        c = kAlphabet[std::uniform_int_distribution<std::size_t>(0, last)(random)];
    }
    return text;
}

// The system's own answer: the name as a text (up to a NUL) split and compared.
bool SystemMatches(const std::string& name, const fullfilename& tmpl) {
    fullfilename split;
    makefullname(&split, name.c_str());
    return comparenames(&split, &tmpl) == 0;
}

fullfilename TemplateOfSpec(const std::string& spec) {
    const std::string typed = spec.substr(0, spec.find('\0'));
    typed.copy(szSearchSpec, sizeof(szSearchSpec) - 1);
    szSearchSpec[std::min(typed.size(), sizeof(szSearchSpec) - 1)] = '\0';
    maketemplate();
    fullfilename tmpl;
    makefullname(&tmpl, szTemplate);
    return tmpl;
}

fullfilename TemplateOfBytes(std::mt19937& random) {
    fullfilename tmpl;
    const std::string bytes = Draw(random, 0) + Draw(random, 11) + std::string(11, '?');
    for (int n = 0; n < 8; ++n) {
        tmpl.filename[n] = bytes[static_cast<std::size_t>(n)];
    }
    tmpl.filename[8] = '\0';
    for (int n = 0; n < 3; ++n) {
        tmpl.fileextension[n] = bytes[static_cast<std::size_t>(8 + n)];
    }
    tmpl.fileextension[3] = '\0';
    return tmpl;
}

TEST(NameMask, AnswersAsTheSystemsTemplateCheck) {
    std::mt19937 random(20261231);
    std::vector<fullfilename> templates;
    for (const char* spec : {"*.*", "*.ZIP", "A?B*.?", "README.1ST", "?", "*", ".", "A.B.C",
                             "ABCDEFGHIJK", "\\A", "?.?*", "AB*X.Y*Z"}) {
        templates.push_back(TemplateOfSpec(spec));
    }
    for (int i = 0; i < 300; ++i) {
        templates.push_back(TemplateOfSpec(Draw(random, 14)));
        templates.push_back(TemplateOfBytes(random));
    }
    std::size_t matched = 0;
    std::size_t asked = 0;
    for (const fullfilename& tmpl : templates) {
        NameMask mask;
        vMakeNameMask(&tmpl, &mask);
        for (int i = 0; i < 400; ++i) {
            const std::string name = Draw(random, 16);
            const bool system = SystemMatches(name, tmpl);
            ASSERT_EQ(bNameMaskMatches(&mask, name.data(), static_cast<int>(name.size())), system)
                << "name \"" << name << "\" template \"" << tmpl.filename << "|"
                << tmpl.fileextension << "\"";
            matched += system ? 1 : 0;
            ++asked;
        }
    }
    // Both answers came often: the cases reached both sides of every place's compare.
    EXPECT_GT(matched, asked / 20);
    EXPECT_LT(matched, asked - asked / 20);
}

// Names as a listing gives them, every length from 0 to 12, each place of an 8.3 name or a
// longer one, against the template of every spec of one character in each place.
TEST(NameMask, EveryPlaceOfEveryLength) {
    const std::string base = "ABCDEFGH.IJK";
    for (std::size_t length = 0; length <= base.size() + 2; ++length) {
        for (std::size_t at = 0; at < 12; ++at) {
            std::string spec(12, '?');
            spec[8] = '.';
            spec[at] = at == 8 ? '.' : 'X';
            std::string name = (base + "LM").substr(0, length);
            for (const bool changed : {false, true}) {
                if (changed && at < name.size()) {
                    name[at] = 'X';
                }
                const fullfilename tmpl = TemplateOfSpec(spec);
                NameMask mask;
                vMakeNameMask(&tmpl, &mask);
                EXPECT_EQ(bNameMaskMatches(&mask, name.data(), static_cast<int>(name.size())),
                          SystemMatches(name, tmpl))
                    << name << " against " << spec;
            }
        }
    }
}

} // namespace
