// The system's own icons that message boxes show: the stop sign (IDI_HAND) and the
// information sign (IDI_ASTERISK). Our own pictures, in the icon resources' format.
#include "platform/user/stock_icons.h"

namespace plat::user {
namespace {

// The stop sign: a red octagon in a white band and a black edge, STOP written across it in
// white.
// clang-format off
const plat::IconTemplate kStopIcon{"", {
    "..........000000000000..........",
    ".........0FFFFFFFFFFFF0.........",
    "........0FFFFFFFFFFFFFF0........",
    ".......0FF999999999999FF0.......",
    "......0FF99999999999999FF0......",
    ".....0FF9999999999999999FF0.....",
    "....0FF999999999999999999FF0....",
    "...0FF99999999999999999999FF0...",
    "..0FF9999999999999999999999FF0..",
    ".0FF999999999999999999999999FF0.",
    "0FF99999999999999999999999999FF0",
    "0FF99999999999999999999999999FF0",
    "0FF99FFFF9FFFFFF99FFF99FFFF99FF0",
    "0FF9FF999999FF999FF9FF9FF9FF9FF0",
    "0FF9FF999999FF999FF9FF9FF9FF9FF0",
    "0FF99FFF9999FF999FF9FF9FF9FF9FF0",
    "0FF9999FF999FF999FF9FF9FFFF99FF0",
    "0FF9999FF999FF999FF9FF9FF9999FF0",
    "0FF9999FF999FF999FF9FF9FF9999FF0",
    "0FF9FFFF9999FF9999FFF99FF9999FF0",
    "0FF99999999999999999999999999FF0",
    "0FF99999999999999999999999999FF0",
    ".0FF999999999999999999999999FF0.",
    "..0FF9999999999999999999999FF0..",
    "...0FF99999999999999999999FF0...",
    "....0FF999999999999999999FF0....",
    ".....0FF9999999999999999FF0.....",
    "......0FF99999999999999FF0......",
    ".......0FF999999999999FF0.......",
    "........0FFFFFFFFFFFFFF0........",
    ".........0FFFFFFFFFFFF0.........",
    "..........000000000000..........",
}};
// A blue disc with a black edge and a white letter i, on a transparent ground. IconPixelColour
// turns 'C' into palette entry 'C' - 'A' + 10 = 12, which is 0x0000FF, 'F' into entry 15, white,
// and '0' into black. Keep 32 rows of 32 characters: the array's size is fixed, so a row left out
// would compile and leave a null pointer at the end, and a row of the wrong length would compile
// as well.
const plat::IconTemplate kInformationIcon{"", {
    "................................",
    "...........0000000000...........",
    "........0000CCCCCCCC0000........",
    ".......000CCCCCCCCCCCC000.......",
    "......00CCCCCCCCCCCCCCCC00......",
    ".....00CCCCCCCCCCCCCCCCCC00.....",
    "....00CCCCCCCCCCCCCCCCCCCC00....",
    "...00CCCCCCCCCFFFFCCCCCCCCC00...",
    "..00CCCCCCCCCCFFFFCCCCCCCCCC00..",
    "..00CCCCCCCCCCFFFFCCCCCCCCCC00..",
    "..0CCCCCCCCCCCFFFFCCCCCCCCCCC0..",
    ".00CCCCCCCCCCCCCCCCCCCCCCCCCC00.",
    ".0CCCCCCCCCCCCCCCCCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCFFFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCFFFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCCCFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCCCFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCCCFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCCCFFFFCCCCCCCCCCCC0.",
    ".0CCCCCCCCCCCCFFFFCCCCCCCCCCCC0.",
    ".00CCCCCCCCCCCFFFFCCCCCCCCCCC00.",
    "..0CCCCCCCCCCCFFFFCCCCCCCCCCC0..",
    "..00CCCCCCCCCCFFFFCCCCCCCCCC00..",
    "..00CCCCCCCCFFFFFFFFCCCCCCCC00..",
    "...00CCCCCCCFFFFFFFFCCCCCCC00...",
    "....00CCCCCCCCCCCCCCCCCCCC00....",
    ".....00CCCCCCCCCCCCCCCCCC00.....",
    "......00CCCCCCCCCCCCCCCC00......",
    ".......000CCCCCCCCCCCC000.......",
    "........0000CCCCCCCC0000........",
    "...........0000000000...........",
    "................................",
}};
// clang-format on

} // namespace

// The reference is to a constant built from string literals, so it stays valid for the whole run.
// The picture is no part of UserState, so ResetWindowManager leaves it alone and a caller may keep
// its address across a reset.
const IconTemplate& StopIcon() {
    return kStopIcon;
}

// Lives as long as the stop sign does, and is an object of its own, so the two pictures can also
// be told apart by address.
const IconTemplate& InformationIcon() {
    return kInformationIcon;
}

} // namespace plat::user
