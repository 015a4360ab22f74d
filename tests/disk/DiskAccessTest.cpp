/*
 * Tests DiskAccess, which reads and writes the sectors of the disks in a DiskTable and shows its
 * failures through a Prompter. Lone transfers each open, write, flush and close the device; inside
 * an OperationScope the device is opened once, locked shared or exclusive, and flushed and
 * released when the scope finishes. Further cases cover which disks, sectors and lengths are
 * refused and when another program's lock or a mounted file system is waited for, released or
 * reported. A verify pass names the sector a card silently kept, and mountinfo parsing is checked
 * on its own. Most tests use CardFixture's attached image through a recording device whose
 * switches script refused opens, failed writes and flush errors.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "disk/ImageFileDevice.h"
#include "tests/support/CardFixture.h"
#include "tests/support/SlowDevice.h"
#include "volume/Directory.h"

namespace vexo {
namespace {

using testing::CardFixture;

// Text shown whenever a write is refused over another holder's lock; the lock, dismount and
// user-card tests all compare against it exactly.
constexpr const char* kLockText =
    "Pysical drive lock failed, do you have this drive open in a disk editor?";

// Byte i is seed + i cut to eight bits, so seed 7 gives 7, 8, … 255, 0, 1 … Any two seeds give
// sectors that differ from each other and from all zeros, so a stray or wrapped write shows.
std::array<std::uint8_t, 512> Pattern(std::uint8_t seed) {
  std::array<std::uint8_t, 512> data{};
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed + i);
  return data;
}

// An empty vector counts as all zero.
bool AllZero(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

class DiskAccessTest : public CardFixture {};

TEST_F(DiskAccessTest, DiskZeroIsReadButNeverWritten) {
  // A 1 MiB system image (2048 sectors) whose sector 0 gets a known pattern, attached as disk 0.
  const std::string system = testing::MakeImage(temp.file("system.img"), 1 << 20);
  const auto data = Pattern(7);
  testing::WriteBytes(system, 0, data.data(), data.size());
  DiskTable withSystem(std::make_shared<ImageFileDevice>(system));
  DiskAccess io(withSystem, ui, releaser);

  std::array<std::uint8_t, 512> read{};
  EXPECT_TRUE(io.ReadSector(0, 0, read.data()));
  EXPECT_EQ(read, data);
  const auto other = Pattern(99);
  // Disk 0 may be read but any write to it is refused before the device is touched and is reported
  // as a logic error.
  EXPECT_FALSE(io.WriteSector(0, "C:", 1, other.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Severe logic error!"});
  // Offset 512 is sector 1, the target of the refused write, which must still be blank.
  EXPECT_TRUE(AllZero(testing::ReadBytes(system, 512, 512)));
}

TEST_F(DiskAccessTest, ReadsTheBytesOfTheSectorAsked) {
  const auto data = Pattern(3);
  // 1'073'741'312 / 512 = 2'097'151, the sector read back below, so the sector number is turned
  // into its byte offset with no truncation.
  testing::WriteBytes(image, 1'073'741'312, data.data(), data.size());
  attach();
  std::array<std::uint8_t, 512> read{};
  ASSERT_TRUE(access.ReadSector(disk, 2'097'151, read.data()));
  EXPECT_EQ(read, data);
}

TEST_F(DiskAccessTest, SectorsBeyondThirtyTwoBitsAreRefusedNotWrapped) {
  testing::MakeImage(image, 5ull << 30);  // 5 GiB, sparse
  attach();
  std::array<std::uint8_t, 512> buffer = Pattern(1);
  // Given the message checked below, kAddressableSectors is 8388608, and 8388608 × 512 = 2^32
  // bytes: the last sector whose byte offset fits in 32 bits reads, and the next is refused
  // silently with its own error code.
  EXPECT_TRUE(access.ReadSector(disk, kAddressableSectors - 1, buffer.data()));
  EXPECT_FALSE(access.ReadSector(disk, kAddressableSectors, buffer.data()));
  EXPECT_EQ(access.lastError(), kErrorBeyondAddressLimit);
  EXPECT_TRUE(ui.messages.empty());

  buffer = Pattern(1);
  // The write to the last addressable sector succeeds, the single write past it is refused, and a
  // two-sector write straddling the limit is refused whole. Each of the two refusals shows one
  // message.
  EXPECT_TRUE(access.WriteSector(disk, drive, kAddressableSectors - 1, buffer.data()));
  EXPECT_FALSE(access.WriteSector(disk, drive, kAddressableSectors, buffer.data()));
  EXPECT_FALSE(access.WriteSectors(disk, drive, kAddressableSectors - 1, 2, buffer.data()));
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.messages[0].find("Sector 8388608 lies beyond the first 4 GiB"), std::string::npos);
  // Only the sector from the first write reached the device, so the straddling write left no
  // partial sector.
  EXPECT_EQ(device->writtenSectors(), std::vector<std::uint64_t>{kAddressableSectors - 1});
  EXPECT_TRUE(AllZero(testing::ReadBytes(image, 0, 512)));  // nothing wrapped to sector 0
  // The 1024 bytes at the limit are the two sectors the refused writes aimed at; both stay zero.
  EXPECT_TRUE(AllZero(testing::ReadBytes(image, kAddressableSectors * 512, 1024)));
}

TEST_F(DiskAccessTest, OpenFailureShowsTheSystemText) {
  attach();
  // One refused open: a write shows the system's errno text, while a read only records the error.
  device->refuseOpens = 1;
  const auto data = Pattern(0);
  EXPECT_FALSE(access.WriteSector(disk, drive, 5, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Permission denied"});

  device->refuseOpens = 1;
  std::array<std::uint8_t, 512> read{};
  EXPECT_FALSE(access.ReadSector(disk, 5, read.data()));
  EXPECT_EQ(access.lastError(), EACCES);
  EXPECT_EQ(ui.messages.size(), 1u);  // reads show nothing
}

// Another program's lock, as flock(1) or a second vexo holds it: a writer waits for it, then
// goes on or is refused with nothing written; readers share the card with readers only.
TEST_F(DiskAccessTest, AnotherProgramsLockIsWaitedForThenRefuses) {
  // One scenario per row: the lock another program holds, when it lets go (-1 never within the
  // wait), and whether the write and the following read are expected to succeed.
  struct Case {
    const char* what;
    int lock;              // LOCK_EX or LOCK_SH, held by the other program
    int releaseAfterMs;    // -1: held past the wait
    bool written, read;
  };
  const Case cases[] = {
      {"an exclusive lock kept", LOCK_EX, -1, false, false},
      {"a shared lock kept", LOCK_SH, -1, false, true},
      {"an exclusive lock let go during the wait", LOCK_EX, 150, true, true},
      {"udev's shared lock for a moment", LOCK_SH, 150, true, true},
  };
  attach();
  // 1200 ms is far above the 150 ms releases, so those writes go through, and bounds how long the
  // kept locks are waited for.
  access.setLockWait(std::chrono::milliseconds(1200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    ui.waits.clear();
    // Sector 0 is blanked each round, so a refused write is seen as all zeros and a successful one
    // as the pattern.
    testing::WriteBytes(image, 0, std::vector<std::uint8_t>(512, 0).data(), 512);
    const int holder = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    // flock works on a read-only descriptor; LOCK_NB makes the test fail at once rather than block
    // if the lock cannot be taken.
    ASSERT_EQ(::flock(holder, c.lock | LOCK_NB), 0);
    // The thread drops the lock partway through the wait; it is joined before the results are
    // checked so the holder descriptor outlives it.
    std::thread other([&] {
      if (c.releaseAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
        ::flock(holder, LOCK_UN);
      }
    });
    const auto data = Pattern(5);
    EXPECT_EQ(access.WriteSector(disk, drive, 0, data.data()), c.written);
    other.join();
    if (c.written) {
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(testing::ReadBytes(image, 0, 512), std::vector<std::uint8_t>(data.begin(), data.end()));
      EXPECT_TRUE(ui.waits.empty());  // a short wait says nothing
    } else {
      EXPECT_EQ(ui.messages, std::vector<std::string>{kLockText});
      EXPECT_TRUE(AllZero(testing::ReadBytes(image, 0, 512)));
      // Told once what it waits for, and told when the wait ended.
      EXPECT_EQ(ui.waits, (std::vector<std::string>{"waiting for E:, which another program is writing", ""}));
    }
    std::array<std::uint8_t, 512> read{};
    // The holder is still open here, so a kept shared lock lets a reader in while a kept exclusive
    // one refuses it with EWOULDBLOCK and the lock text.
    EXPECT_EQ(access.ReadSector(disk, 0, read.data()), c.read);
    ::close(holder);
    if (!c.read) {
      EXPECT_EQ(access.lastError(), EWOULDBLOCK);
      EXPECT_EQ(access.lastErrorText(), kLockText);
    }
  }
}

// An operation holds the card from its first transfer to its end: shared while it only reads,
// exclusive from LockForWriting on, before anything it decides on is read.
TEST_F(DiskAccessTest, AnOperationHoldsTheCardToItsEnd) {
  attach();
  // Opens a fresh descriptor and tries a non-blocking flock; flock locks belong to each open file
  // description, so this conflicts with DiskAccess's own lock. Closing the descriptor drops any
  // lock taken.
  const auto othersMay = [&](int lock) {
    const int other = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const bool taken = ::flock(other, lock | LOCK_NB) == 0;
    ::close(other);
    return taken;
  };
  std::array<std::uint8_t, 512> read{};
  {
    OperationScope operation(access);
    ASSERT_TRUE(access.ReadSector(disk, 0, read.data()));
    // After a read inside an operation the card is held shared: others may still read but not
    // write.
    EXPECT_TRUE(othersMay(LOCK_SH));
    EXPECT_FALSE(othersMay(LOCK_EX));
  }
  EXPECT_TRUE(othersMay(LOCK_EX));
  {
    OperationScope operation(access);
    // From LockForWriting on the lock is exclusive, through the read and the write, until the
    // scope ends.
    ASSERT_TRUE(access.LockForWriting(disk, drive));
    EXPECT_FALSE(othersMay(LOCK_SH));
    ASSERT_TRUE(access.ReadSector(disk, 0, read.data()));
    const auto data = Pattern(3);
    ASSERT_TRUE(access.WriteSector(disk, drive, 0, data.data()));
    EXPECT_FALSE(othersMay(LOCK_SH));
  }
  EXPECT_TRUE(othersMay(LOCK_EX));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DiskAccessTest, AnOperationOpensOnceAndFlushesAtItsEnd) {
  attach();
  const auto data = Pattern(9);
  {
    OperationScope operation(access);
    // A hundred writes and a read in one scope share one open and no flush until the operation
    // finishes.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(access.WriteSector(disk, drive, i, data.data()));
    std::array<std::uint8_t, 512> read{};
    ASSERT_TRUE(access.ReadSector(disk, 50, read.data()));
    EXPECT_EQ(device->opens, 1);
    EXPECT_EQ(device->flushes, 0);
    EXPECT_TRUE(device->isOpenForWriting());  // the lock is held for the whole operation
    EXPECT_TRUE(operation.finish());
  }
  // finish flushed once, and the scope's destructor after it did not flush again.
  EXPECT_EQ(device->flushes, 1);
  EXPECT_FALSE(device->isOpen());

  // Alone, every write stands for itself: opened, written, flushed, closed.
  EXPECT_TRUE(access.WriteSector(disk, drive, 200, data.data()));
  EXPECT_TRUE(access.WriteSector(disk, drive, 201, data.data()));
  // From 1 open and 1 flush, each of the two lone writes adds one of each.
  EXPECT_EQ(device->opens, 3);
  EXPECT_EQ(device->flushes, 3);
  EXPECT_FALSE(device->isOpen());
}

TEST_F(DiskAccessTest, AFailedFlushIsShown) {
  attach();
  const auto data = Pattern(9);
  OperationScope operation(access);
  ASSERT_TRUE(access.WriteSector(disk, drive, 1, data.data()));
  // The write itself succeeded; the error is set only for the flush that finish performs, which
  // then fails and shows the message.
  device->flushError = EIO;
  EXPECT_FALSE(operation.finish());
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Failed to write E: Message Input/output error"});
}

TEST_F(DiskAccessTest, ImageFilesKeepTheirLength) {
  // kSmallestCardSectors is 2097152 (the message below gives 2097152 − 100 = 2097052), i.e. an
  // image of exactly 1 GiB.
  testing::MakeImage(image, kSmallestCardSectors * 512);
  attach();
  const auto data = Pattern(2);
  EXPECT_TRUE(access.WriteSector(disk, drive, kSmallestCardSectors - 1, data.data()));
  // A write one sector past the end is refused with ENOSPC instead of growing the file, and the
  // length stays as made.
  EXPECT_FALSE(access.WriteSector(disk, drive, kSmallestCardSectors, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"No space left on device"});
  EXPECT_EQ(access.DiskLength(disk), kSmallestCardSectors * 512);
}

// An image that ends inside the last slot opens as a volume, but nothing is written to it: an
// operation would otherwise fail half-way, with its chain and header written and its data not.
TEST_F(DiskAccessTest, ACardShorterThanAVolumeIsNeverWritten) {
  // 100 sectors short of a volume, so the refusal comes before any sector is written, even inside
  // an operation.
  testing::MakeImage(image, (kSmallestCardSectors - 100) * 512);
  attach();
  const auto data = Pattern(3);
  {
    OperationScope operation(access);
    EXPECT_FALSE(access.WriteSector(disk, drive, 0, data.data()));
  }
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"E: is too short for a Vexo volume: the card or image holds "
                                     "2097052 sectors, a volume needs 2097152; nothing was written"});
  // The card's digest equals that of a freshly made blank image, so no sector of it was written.
  EXPECT_EQ(testing::CardDigest(image), testing::CardDigest(testing::MakeImage(temp.file("empty.img"), 512)));
}

TEST_F(DiskAccessTest, NumbersLengthsAndLabels) {
  attach();
  const std::string absent = temp.file("absent.img");
  const int absentDisk = table.Attach(absent);
  // Drive letters match in either case; a letter with no medium or no disk gives -1.
  EXPECT_EQ(access.VolumeDeviceNumber('E'), disk);
  EXPECT_EQ(access.VolumeDeviceNumber('e'), disk);
  EXPECT_EQ(access.VolumeDeviceNumber('F'), -1);  // attached, but no medium
  EXPECT_EQ(access.VolumeDeviceNumber('Q'), -1);
  EXPECT_EQ(access.DiskLength(disk), testing::kCardBytes);
  // Length is 0 for a disk with no medium, an index past the table, or a negative index, rather
  // than failing.
  EXPECT_EQ(access.DiskLength(absentDisk), 0u);
  EXPECT_EQ(access.DiskLength(42), 0u);
  EXPECT_EQ(access.DiskLength(-1), 0u);
  EXPECT_EQ(access.VolumeLabel("Q:\\"), "");
  std::array<std::uint8_t, 512> read{};
  EXPECT_FALSE(access.ReadSector(-1, 0, read.data()));
  // An invalid disk makes the read fail with an error that IsSilentReadError accepts, so nothing
  // is shown.
  EXPECT_TRUE(IsSilentReadError(access.lastError()));
}

// The Linux form of a write refused while the card's file systems are mounted.
class DismountTest : public CardFixture {
 protected:
  // The base SetUp must run first so the image exists before attach.
  void SetUp() override {
    CardFixture::SetUp();
    attach();
    device->setImageFile(false);  // behaves as a block device
  }
  // Sector contents shared by every write in these tests.
  const std::array<std::uint8_t, 512> data = Pattern(4);
};

TEST_F(DismountTest, MountedCardIsFreedAndWrittenOnTheSecondTry) {
  struct Case {
    ReleaseResult result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {{true, true}, {}},
      {{false, true}, {"Logical Disk Open failed."}},
      {{true, false}, {"Logical Disk Dismount failed."}},
      {{false, false}, {"Logical Disk Open failed.", "Logical Disk Dismount failed."}},
  };
  for (const Case& c : cases) {
    ui.messages.clear();
    releaser.mounted = true;
    // Each case refuses the first open as mounted (EBUSY); the releaser's two results decide which
    // messages appear, yet the retried open is let through, so the write succeeds every time.
    releaser.result = c.result;
    device->refusal = {OpenStatus::Mounted, EBUSY};
    device->refuseOpens = 1;
    EXPECT_TRUE(access.WriteSector(disk, drive, 3, data.data()));
    EXPECT_EQ(ui.messages, c.messages);
  }
  // One release per case, four cases.
  EXPECT_EQ(releaser.releases, 4);
}

TEST_F(DismountTest, StillRefusedAfterTheDismountShowsTheSystemText) {
  releaser.mounted = true;
  device->refusal = {OpenStatus::Mounted, EBUSY};
  // The open after the release is refused too, so the write fails with EBUSY's system text and no
  // lock message.
  device->refuseOpens = 2;
  EXPECT_FALSE(access.WriteSector(disk, drive, 3, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Device or resource busy"});
}

// Another program's O_EXCL: waited for while it lasts, refused past the wait, never unmounted.
TEST_F(DismountTest, BusyWithoutMountsIsAnotherHolderOfTheLock) {
  access.setLockWait(std::chrono::milliseconds(200));
  releaser.mounted = false;
  // Nothing is mounted, so EBUSY is read as another program's O_EXCL and waited for: two refusals
  // fit inside 200 ms and the write succeeds silently.
  device->refusal = {OpenStatus::Mounted, EBUSY};
  device->refuseOpens = 2;
  EXPECT_TRUE(access.WriteSector(disk, drive, 3, data.data()));
  EXPECT_TRUE(ui.messages.empty());
  // A count no retry within the 200 ms exhausts, so the wait runs out and the lock text is shown.
  device->refuseOpens = 1'000'000;
  EXPECT_FALSE(access.WriteSector(disk, drive, 3, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{kLockText});
  EXPECT_EQ(releaser.releases, 0);
}

TEST_F(DismountTest, AFailedWriteIsTriedOnceMoreAfterFreeingTheCard) {
  // The first write fails once; the block device is released and the write tried again, which
  // succeeds without a message.
  device->failWriteNumber = 1;
  device->failWriteTimes = 1;
  EXPECT_TRUE(access.WriteSector(disk, drive, 3, data.data()));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(releaser.releases, 1);

  // Failing twice leaves the single retry no success, and the last error's system text is shown.
  device->failWriteNumber = 3;
  device->failWriteTimes = 2;
  device->failWriteError = EROFS;
  EXPECT_FALSE(access.WriteSector(disk, drive, 4, data.data()));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Read-only file system"});

  device->setImageFile(true);  // an image file has nothing to dismount
  device->failWriteNumber = 5;
  device->failWriteTimes = 1;
  EXPECT_TRUE(access.WriteSector(disk, drive, 5, data.data()));
  // The image-file write is still retried and succeeds, but the release count stays at 2.
  EXPECT_EQ(releaser.releases, 2);
}

TEST(MountInfo, ParsesDevicesAndUnescapesMountPoints) {
  const std::string text =
      "36 25 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "46 28 179:1 / /media/ann/MY\\040CARD rw,nosuid - vfat /dev/mmcblk0p1 rw\n"
      "47 28 7:0 / /mnt/back\\134slash rw - ext2 /dev/loop0 rw\n";
  // Lines in /proc/self/mountinfo form: the third field is the major:minor device and the fifth
  // the mount point, whose \040 (space) and \134 (backslash) octal escapes are decoded.
  const std::vector<MountRecord> records = ParseMountInfo(text);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].device, "8:1");
  EXPECT_EQ(records[0].mountPoint, "/");
  EXPECT_EQ(records[1].device, "179:1");
  EXPECT_EQ(records[1].mountPoint, "/media/ann/MY CARD");
  // The C++ literal "\\" is one backslash, decoded from \134.
  EXPECT_EQ(records[2].mountPoint, "/mnt/back\\slash");
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A long write goes on to a slow card as it is made: no wait, the final flush included, has
// more than a few tenths of a second of the card's speed left to write.
TEST(WriteBack, ALongWriteReachesASlowCardAsItGoes) {
  testing::TempDir temp;
  const std::string image = testing::MakeImage(temp.file("card.img"));
  // 8 MiB a second, so the 3 MiB backlog bound checked below is about 0.375 s of the card's speed.
  constexpr double kCardSpeed = 8 << 20;  // bytes a second
  auto slow = std::make_shared<testing::SlowDevice>(image, kCardSpeed);
  DiskTable table;
  const int disk = table.AttachDevice(slow);
  testing::ScriptedPrompter ui;
  testing::FakeReleaser releaser;
  DiskAccess access(table, ui, releaser);

  // 128 KiB runs are 256 sectors each; stepping to 16384 sectors makes 64 writes and 8 MiB in all.
  const std::vector<std::uint8_t> run(128 << 10, 0x5A);
  {
    OperationScope operation(access);
    for (std::uint64_t sector = 0; sector < 16384; sector += run.size() / 512)
      ASSERT_TRUE(access.WriteSectors(disk, "E:", sector, run.size() / 512, run.data()));
    ASSERT_TRUE(operation.finish());
  }
  // backlogAtWaits records the data not yet written each time the device was waited on; at least
  // four such waits and a bound on each show the data went out during the run.
  ASSERT_GE(slow->backlogAtWaits.size(), 4u);  // 8 MiB went on in several steps
  for (std::uint64_t backlog : slow->backlogAtWaits) EXPECT_LE(backlog, 3u << 20);
  EXPECT_LE(slow->backlogAtLastFlush, 3u << 20);
  // The last sector of the 8 MiB (offset 8 MiB − 512) holds the run's byte, so the whole write
  // reached the image.
  EXPECT_EQ(testing::ReadBytes(image, (8 << 20) - 512, 512), std::vector<std::uint8_t>(512, 0x5A));
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A card that quietly drops the writes to one sector, as worn or fake cards do.
class DroppingDevice : public testing::RecordingDevice {
 public:
  // dropped_ is the sector number whose writes are silently discarded.
  DroppingDevice(const std::string& image, std::uint64_t dropped)
      : RecordingDevice(image), dropped_(dropped) {}
  int writeAt(std::uint64_t offset, const void* data, std::size_t length) override {
    // Sectors [first, first + count) are covered by this write; a write that misses dropped_
    // passes straight through.
    const std::uint64_t first = offset / kSectorSize, count = length / kSectorSize;
    if (dropped_ < first || dropped_ >= first + count)
      return RecordingDevice::writeAt(offset, data, length);
    std::vector<std::uint8_t> kept(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + length);
    // Overwrites the dropped sector's slice of a copy with what the card holds now, so that sector
    // keeps its old content, e.g. a write at 4096 of 16 sectors with dropped_ 4099 patches bytes
    // 1536–2047. A read error is returned as the write's error.
    if (int error = readAt(dropped_ * kSectorSize, kept.data() + (dropped_ - first) * kSectorSize, kSectorSize))
      return error;
    return RecordingDevice::writeAt(offset, kept.data(), length);
  }

 private:
  std::uint64_t dropped_;
};

TEST(VerifyTest, AWriteTheCardDroppedIsFoundAndNamed) {
  struct Case {
    const char* what;
    bool verify;
    std::uint64_t dropped;
    std::string message;  // "" for none
  };
  // 999'999 is never written, so nothing is dropped; 4099 lies in the first 16-sector run, and
  // 2097153 in the run at 2'097'152.
  const Case cases[] = {
      {"kept", true, 999'999, ""},
      {"dropped, not verified", false, 4096 + 3, ""},
      {"dropped in slot 2", true, 4096 + 3,
       "Verify failed: E: sector 4099 (slot 2, Pong) reads back differently from what was written. "
       "The card may be failing."},
      {"dropped in the CSA", true, 2'097'152 + 1,
       "Verify failed: E: sector 2097153 (the Common Storage Area) reads back differently from what "
       "was written. The card may be failing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir temp;
    const std::string image = testing::MakeImage(temp.file("card.img"));
    testing::CardBuilder().add(2, "", "Pong").writeTo(image);
    DiskTable table;
    const int disk = table.AttachDevice(std::make_shared<DroppingDevice>(image, c.dropped));
    testing::ScriptedPrompter ui;
    testing::FakeReleaser releaser;
    DiskAccess access(table, ui, releaser);
    access.setVerify(c.verify);
    Directory dir(access);
    // The card is built with Pong in slot 2 and its directory loaded first; the verify message
    // names that entry for a sector of slot 2.
    ASSERT_TRUE(dir.LoadDirectory(disk, "E:", DirectoryLoad::Keep));
    const std::vector<std::uint8_t> run(16 * 512, 0xC3);
    bool finished = false;
    {
      OperationScope operation(access);
      // The same sector twice: what counts is what was written last.
      ASSERT_TRUE(access.WriteSectors(disk, "E:", 4096, 16, std::vector<std::uint8_t>(16 * 512, 1).data()));
      ASSERT_TRUE(access.WriteSectors(disk, "E:", 4096, 16, run.data()));
      ASSERT_TRUE(access.WriteSectors(disk, "E:", 2'097'152, 16, run.data()));
      finished = operation.finish();
    }
    // Verifying happens at finish: it fails exactly when a message is expected, and with verify
    // off a dropped sector passes unreported.
    EXPECT_EQ(finished, c.message.empty());
    EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // The progress shown while verifying is closed whether verify passes or fails.
    EXPECT_FALSE(ui.progressVisible);
  }
}

}  // namespace
}  // namespace vexo
