// The resources as bound: both icons load, and each is a full 32 by 32 picture in the
// 16-colour palette.
#include <string_view>

#include "platform/user/resource.h"
#include "tests/shell/harness.h"

namespace shelltest {
namespace {

using ResourcesTest = ShellTest;

constexpr size_t kIconSide = 32;
// One character for each cell: a hexadecimal digit for one of the 16 colours, or a dot.
constexpr std::string_view kIconCells = "0123456789ABCDEF.";

TEST_F(ResourcesTest, IconsAreWholePicturesThatLoad) {
    const plat::ResourceSet& resources = TqwfindResources();
    ASSERT_EQ(resources.iconCount, 2u);
    for (size_t i = 0; i < resources.iconCount; ++i) {
        const plat::IconTemplate& icon = resources.icons[i];
        EXPECT_NE(LoadIcon(kInstance, icon.name), 0) << icon.name;
        for (const char* row : icon.rows) {
            // ASSERT, because building a string_view from a null pointer is undefined; a row left
            // out of the table would be null.
            ASSERT_NE(row, nullptr) << icon.name;
            std::string_view cells(row);
            EXPECT_EQ(cells.size(), kIconSide) << icon.name << ": " << cells;
            EXPECT_EQ(cells.find_first_not_of(kIconCells), std::string_view::npos)
                << icon.name << ": " << cells;
        }
    }
    // The loop takes its names from the table itself, so a renamed icon would still pass there;
    // these two lines pin the names.
    EXPECT_NE(LoadIcon(kInstance, "Magnify"), 0);
    EXPECT_NE(LoadIcon(kInstance, "RUD"), 0);
}

} // namespace
} // namespace shelltest
