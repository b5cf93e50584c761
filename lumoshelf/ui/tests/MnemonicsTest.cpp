// Every window and dialog the program shows: no two things a user can reach with Alt and the same
// letter at one time, and no two items of one menu with the same letter.
#include "EveryWindow.h"
#include "MnemonicClashes.h"

namespace {

class Mnemonics : public EveryWindow {};
TEST_F(Mnemonics, NoTwoThingsAWindowShowsAtOnceShareALetter) {
    for (const auto& [name, clashes] : LookAtEveryWindow(ClashesIn))
        EXPECT_EQ(clashes, QStringList{}) << name.toStdString();
}

}  // namespace
