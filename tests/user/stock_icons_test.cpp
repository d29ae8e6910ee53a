// The system's own icons as message boxes draw them: their shapes and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/user/manager.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

constexpr int kSide = 32;
constexpr long kRed = 0xFF0000;
constexpr long kWhite = 0xFFFFFF;
constexpr long kBlack = 0x000000;

long PixelAt(const plat::IconTemplate& icon, int x, int y) {
    return plat::IconPixelColour(icon.rows[y][x]);
}

// The opaque pixels of a row: first and last column, or {-1, -1} when none.
std::pair<int, int> OpaqueSpan(const plat::IconTemplate& icon, int y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < kSide; ++x) {
        if (PixelAt(icon, x, y) != -1) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

struct Component {
    int left = kSide, right = -1, top = kSide, bottom = -1;
};

// The white areas of the icon, each a set of pixels joined by their sides, in the order their
// first pixel comes row by row.
std::vector<Component> WhiteAreas(const plat::IconTemplate& icon) {
    std::array<std::array<bool, kSide>, kSide> seen{};
    std::vector<Component> areas;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (seen[y][x] || PixelAt(icon, x, y) != kWhite) {
                continue;
            }
            Component area;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[y][x] = true;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                area.left = std::min(area.left, px);
                area.right = std::max(area.right, px);
                area.top = std::min(area.top, py);
                area.bottom = std::max(area.bottom, py);
                const std::array<std::pair<int, int>, 4> next{
                    {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}}};
                for (const auto& [nx, ny] : next) {
                    if (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide && !seen[ny][nx] &&
                        PixelAt(icon, nx, ny) == kWhite) {
                        seen[ny][nx] = true;
                        todo.emplace_back(nx, ny);
                    }
                }
            }
            areas.push_back(area);
        }
    }
    return areas;
}

// The icon a message box with MB_ICONHAND draws, every row of it there.
class StockIconTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        stop_ = plat::user::IconData(LoadIcon(0, IDI_HAND));
        ASSERT_NE(stop_, nullptr);
        for (const char* row : stop_->rows) {
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(std::strlen(row), static_cast<std::size_t>(kSide));
        }
    }
    const plat::IconTemplate* stop_ = nullptr;
};

// An octagon: a flat top and bottom, flat sides, and between them diagonals that grow by
// one pixel on each side a row (a round sign grows unevenly); left and right mirror.
TEST_F(StockIconTest, TheStopSignIsAnOctagon) {
    const plat::IconTemplate& icon = *stop_;
    std::vector<int> widths;
    for (int y = 0; y < kSide; ++y) {
        const auto [first, last] = OpaqueSpan(icon, y);
        if (first < 0) {
            continue;
        }
        EXPECT_EQ(first, kSide - 1 - last) << "row " << y << " is not mirrored";
        widths.push_back(last - first + 1);
    }
    ASSERT_GE(widths.size(), 28u);
    const int widest = *std::max_element(widths.begin(), widths.end());
    const auto half = widths.size() / 2;
    std::size_t row = 0;
    EXPECT_GE(widths[0], widest / 3) << "the top is not a flat edge";
    for (; row + 1 < half && widths[row] < widest; ++row) {
        EXPECT_EQ(widths[row + 1] - widths[row], 2)
            << "the diagonal is not straight at row " << row;
    }
    EXPECT_GE(half - row, static_cast<std::size_t>(widest / 6)) << "the sides are not flat";
    for (std::size_t y = 0; y < widths.size(); ++y) {
        EXPECT_EQ(widths[y], widths[widths.size() - 1 - y]) << "row " << y << " is not mirrored";
    }
}

// A black edge, a white band inside it, a red face, and four white letters side by side
// across the middle of the face.
TEST_F(StockIconTest, TheStopSignIsRedWithAWhiteBandAndFourWhiteLetters) {
    const plat::IconTemplate& icon = *stop_;
    const int middle = kSide / 2;
    EXPECT_EQ(PixelAt(icon, OpaqueSpan(icon, 0).first, 0), kBlack);
    EXPECT_EQ(PixelAt(icon, OpaqueSpan(icon, middle).first, middle), kBlack);
    EXPECT_EQ(PixelAt(icon, OpaqueSpan(icon, middle).first + 1, middle), kWhite);
    EXPECT_EQ(PixelAt(icon, middle, 4), kRed);
    EXPECT_EQ(PixelAt(icon, middle, kSide - 5), kRed);

    const std::vector<Component> areas = WhiteAreas(icon);
    ASSERT_EQ(areas.size(), 5u) << "not a band and four letters";
    const Component& band = areas[0];
    EXPECT_EQ(band.right - band.left, kSide - 3);
    EXPECT_EQ(band.bottom - band.top, kSide - 3);
    int previousRight = band.left;
    for (std::size_t i = 1; i < areas.size(); ++i) {
        const Component& letter = areas[i];
        EXPECT_GT(letter.left, previousRight)
            << "letter " << i << " is not right of the one before";
        EXPECT_EQ(letter.top, areas[1].top) << "letter " << i << " is not on the line";
        EXPECT_EQ(letter.bottom, areas[1].bottom) << "letter " << i << " is not on the line";
        EXPECT_GE(letter.bottom - letter.top + 1, 7) << "letter " << i << " is too small to read";
        previousRight = letter.right;
    }
    EXPECT_LT(areas[1].top, middle);
    EXPECT_GT(areas[1].bottom, middle);
}

} // namespace
} // namespace usertest
