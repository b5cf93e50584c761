// Every window and dialog the program shows: no two things a user can reach with Alt and the same
// letter at one time, and no two items of one menu with the same letter.
#include "MnemonicClashes.h"

namespace {

class Mnemonics : public EveryWindowTest {};
TEST_F(Mnemonics, NoTwoThingsAWindowShowsAtOnceShareALetter) {
    forEachWindow([](const char* name, QWidget& shown) {
        EXPECT_EQ(ClashesIn(shown), QStringList{}) << name;
    });
}

}  // namespace
