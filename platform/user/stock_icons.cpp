// The system's own icons that message boxes show: the stop sign (IDI_HAND) and the
// information sign (IDI_ASTERISK). Our own pictures, in the icon resources' format.
#include "platform/user/stock_icons.h"

namespace plat::user {
namespace {

// clang-format off
const plat::IconTemplate kStopIcon{"", {
    "................................",
    "...........0000000000...........",
    "........0000999999990000........",
    ".......000999999999999000.......",
    "......00999999999999999900......",
    ".....0099999999999999999900.....",
    "....009999999999999999999900....",
    "...0099FFF999999999999FFF9900...",
    "..00999FFFF9999999999FFFF99900..",
    "..00999FFFFF99999999FFFFF99900..",
    "..099999FFFFF999999FFFFF999990..",
    ".00999999FFFFF9999FFFFF99999900.",
    ".099999999FFFFF99FFFFF999999990.",
    ".0999999999FFFFFFFFFF9999999990.",
    ".09999999999FFFFFFFF99999999990.",
    ".099999999999FFFFFF999999999990.",
    ".099999999999FFFFFF999999999990.",
    ".09999999999FFFFFFFF99999999990.",
    ".0999999999FFFFFFFFFF9999999990.",
    ".099999999FFFFF99FFFFF999999990.",
    ".00999999FFFFF9999FFFFF99999900.",
    "..099999FFFFF999999FFFFF999990..",
    "..00999FFFFF99999999FFFFF99900..",
    "..00999FFFF9999999999FFFF99900..",
    "...0099FFF999999999999FFF9900...",
    "....009999999999999999999900....",
    ".....0099999999999999999900.....",
    "......00999999999999999900......",
    ".......000999999999999000.......",
    "........0000999999990000........",
    "...........0000000000...........",
    "................................",
}};
// A white "i" on a blue disc with a black rim: IconPixelColour turns C into 0x0000FF, F into
// 0xFFFFFF and 0 into black, while '.' leaves the corners clear. The dot fills columns 14 to 17 of
// rows 7 to 10, counted from 0, and the foot columns 12 to 19 of rows 23 and 24. An edit must keep
// 32 strings of 32 characters: a missing string would leave a null row pointer at the end.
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

// Refers to a constant that lives for the whole run, so a caller may keep its address. It is no
// part of UserState, and a reset of the window manager leaves it as it is.
const IconTemplate& StopIcon() {
    return kStopIcon;
}

// Handed out directly, with no lookup by instance and name, so it is there even when no program
// has bound any resources. As with the stop sign, each call gives the same object.
const IconTemplate& InformationIcon() {
    return kInformationIcon;
}

} // namespace plat::user
