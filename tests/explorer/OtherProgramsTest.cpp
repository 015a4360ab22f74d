// The window and another program on one card: the window holds the card only while one of its
// operations runs, and every operation that writes works from what is on the card then, not
// from the list it showed, which follows.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/cli/RunVexoForTest.h"
#include "tests/explorer/DragDropFixture.h"

namespace vexo {
namespace {

using testing::Pattern;
using testing::ReadHeader;
using testing::Vexo;

class OtherProgramsTest : public testing::DragDropFixture {
 protected:
  // Whether another program could take the card's lock now.
  bool othersMay(int lock) const {
    const int other = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const bool taken = ::flock(other, lock | LOCK_NB) == 0;
    ::close(other);
    return taken;
  }
};

TEST_F(OtherProgramsTest, AnOperationWritesFromTheCardAsItIsNowAndTheListFollows) {
  clickVolume({"Vexo 1 (E:)", "Games"});
  ASSERT_EQ(Column(entryList()), (QStringList{"Alpha", "Pong"}));
  EXPECT_TRUE(othersMay(LOCK_EX));  // listed, and not held

  // vexo puts an entry in the lowest free slot, which the window's list knows nothing of.
  pcFile("Other.vxe", Pattern(300, 0x21));
  ASSERT_EQ(Vexo({"import", a, pc.toStdString() + "/Other.vxe", "-c", "Games"}).status, 0);
  ASSERT_EQ(ReadHeader(a, 4).filename(), "Other");

  pcFile("Zap.vxe", Pattern(1000, 0x11));
  dropOnEntries("Zap.vxe", kNowhere);
  EXPECT_TRUE(seam.messages.empty());
  EXPECT_EQ(ReadHeader(a, 4).filename(), "Other");
  EXPECT_EQ(ReadHeader(a, 5).filename(), "Zap");
  EXPECT_EQ(Column(entryList()), (QStringList{"Alpha", "Other", "Pong", "Zap"}));
  const testing::VexoResult diag = Vexo({"diag", a});
  EXPECT_EQ(diag.status, 0) << diag.out << diag.err;
  EXPECT_TRUE(othersMay(LOCK_EX));

  // An entry renamed behind the window's back is not deleted by the name the list showed.
  selectEntry("Pong");
  ASSERT_EQ(Vexo({"rename", a, "Pong", "-c", "Games", "--name", "Pang"}).status, 0);
  seam.answers = {Answer::Yes};
  window->deleteEntry();
  EXPECT_TRUE(seam.questions.empty());
  EXPECT_EQ(ReadHeader(a, 1).filename(), "Pang");
  EXPECT_EQ(Column(entryList()), (QStringList{"Alpha", "Other", "Pang", "Zap"}));
  expectIdle();
}

TEST_F(OtherProgramsTest, ACardAnotherProgramHoldsIsWaitedForThenRefused) {
  window->diskAccess().setLockWait(std::chrono::milliseconds(300));
  clickVolume({"Vexo 1 (E:)", "Games"});
  const std::uint64_t before = testing::CardDigest(a);
  const int holder = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  pcFile("Zap.vxe", Pattern(1000, 0x11));
  dropOnEntries("Zap.vxe", kNowhere);
  EXPECT_EQ(seam.messages,
            (std::vector<QString>{"Pysical drive lock failed, do you have this drive open in a disk editor?"}));
  EXPECT_EQ(testing::CardDigest(a), before);
  ::close(holder);

  dropOnEntries("Zap.vxe", kNowhere);
  EXPECT_EQ(ReadHeader(a, 4).filename(), "Zap");
  expectIdle();
}

}  // namespace
}  // namespace vexo
