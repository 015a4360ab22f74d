// The block-device path on a real loop device. Needs root and losetup; skipped elsewhere.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "disk/BlockDevice.h"
#include "disk/DiskAccess.h"
#include "disk/RemovableDevices.h"
#include "tests/support/CardImage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Shell.h"

namespace vexo {
namespace {

using testing::Shell;

// Each test attaches a fresh sparse card image as a loop device and reaches it through DiskAccess,
// with a scripted prompter that records messages.
class LoopDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    image = testing::MakeImage(temp.file("card.img"));  // sparse; a card holds a whole volume
    // `losetup -f --show` takes a free loop device and prints its path. An empty reply means no
    // device could be made.
    loop = Shell("losetup -f --show " + image);
    if (loop.empty()) GTEST_SKIP() << "losetup cannot make a loop device here";
    number = table.Attach(loop);
    // The 1.5 s lock wait outlasts the 300 ms shared lock below, yet is short enough for the
    // lasting lock to be refused quickly.
    access.setLockWait(std::chrono::milliseconds(1500));
  }
  void TearDown() override {
    // MNT_DETACH unmounts lazily, so teardown still goes on while the mount is busy. The loop
    // device is detached after that.
    if (!mountPoint.empty()) ::umount2(mountPoint.c_str(), MNT_DETACH);
    if (!loop.empty()) Shell("losetup -d " + loop);
  }

  testing::TempDir temp;
  std::string image, loop, mountPoint;
  DiskTable table;
  testing::ScriptedPrompter ui;
  UnmountReleaser releaser;
  DiskAccess access{table, ui, releaser};
  int number = -1;
  // One sector filled with a single repeated byte, so a read-back shows whether the write arrived.
  std::array<std::uint8_t, 512> data = [] {
    std::array<std::uint8_t, 512> d{};
    d.fill(0x5A);
    return d;
  }();
};

TEST_F(LoopDeviceTest, ReadsAndWritesTheDevice) {
  // The first device attached to an empty table gets number 1.
  ASSERT_EQ(number, 1);
  EXPECT_TRUE(MayHoldACard(loop));   // a loop device stands for a card
  EXPECT_FALSE(MayHoldACard(image));  // a file is not a block device
  EXPECT_FALSE(table.ByNumber(number)->device->isImageFile());
  EXPECT_EQ(access.DiskLength(number), testing::kCardBytes);
  {
    // The write and the read happen inside an operation scope whose finish must succeed. The image
    // file itself is checked only after the scope ends.
    OperationScope operation(access);
    ASSERT_TRUE(access.WriteSector(number, "E:", 77, data.data()));
    std::array<std::uint8_t, 512> read{};
    ASSERT_TRUE(access.ReadSector(number, 77, read.data()));
    EXPECT_EQ(read, data);
    ASSERT_TRUE(operation.finish());
  }
  EXPECT_EQ(testing::ReadBytes(image, 77 * 512, 512),
            std::vector<std::uint8_t>(data.begin(), data.end()));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LoopDeviceTest, AnotherExclusiveHolderRefusesTheWrite) {
  // While this exclusive open is held, the write is refused with the lock message. Once it is
  // closed, the same write goes through.
  const int holder = ::open(loop.c_str(), O_RDWR | O_EXCL);
  ASSERT_GE(holder, 0);
  EXPECT_FALSE(access.WriteSector(number, "E:", 1, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{
                             "Pysical drive lock failed, do you have this drive open in a disk editor?"});
  ::close(holder);
  EXPECT_TRUE(access.WriteSector(number, "E:", 1, data.data()));
}

// udev reads a device under a shared lock for a moment after every change: that is waited
// out, while a lock that stays is another program's.
TEST_F(LoopDeviceTest, AMomentarySharedLockIsWaitedOutALastingOneRefuses) {
  // A thread releases this shared lock after 300 ms, within the 1.5 s wait, so the write succeeds
  // without a message. The second time the lock is taken and kept, it outlasts the wait and the
  // write is refused.
  const int reader = ::open(loop.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  std::thread udev([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::flock(reader, LOCK_UN);
  });
  EXPECT_TRUE(access.WriteSector(number, "E:", 1, data.data()));
  udev.join();
  EXPECT_TRUE(ui.messages.empty());

  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  EXPECT_FALSE(access.WriteSector(number, "E:", 1, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{
                             "Pysical drive lock failed, do you have this drive open in a disk editor?"});
  ::close(reader);
}

TEST_F(LoopDeviceTest, AMountedFileSystemIsUnmountedAndTheWriteGoesThrough) {
  // An ext2 file system is mounted from the loop device. The write unmounts it and succeeds
  // silently, and the mount point is cleared so that teardown does not unmount it again.
  if (Shell("mke2fs -q -F " + loop + " && echo ok") != "ok") GTEST_SKIP() << "no mke2fs";
  mountPoint = temp.file("mnt");
  std::filesystem::create_directory(mountPoint);
  if (::mount(loop.c_str(), mountPoint.c_str(), "ext2", 0, nullptr) != 0)
    GTEST_SKIP() << "cannot mount here";
  EXPECT_TRUE(releaser.hasMounts(loop));

  EXPECT_TRUE(access.WriteSector(number, "E:", 3, data.data()));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(releaser.hasMounts(loop));
  mountPoint.clear();
}

}  // namespace
}  // namespace vexo
