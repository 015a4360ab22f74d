// vexo's archive commands where they meet the person: a restore that formats first refuses a bad
// archive before the format, and Ctrl-C stops a backup or a restore at a safe point (the real
// program, signalled from here).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include "tests/cli/RunVexoForTest.h"
#include "tests/cli/RunningVexo.h"
#include "tests/transfer/ArchiveFixture.h"
#include "volume/ProgramChecks.h"

namespace vexo {
namespace {

using testing::CardBuilder;
using testing::Running;
using testing::Vexo;

// Waits (at most a minute) until `ready` holds.
void Await(const std::function<bool()>& ready) {
  // The deadline is fixed once, when Await is called, and the loop below polls `ready` every 200
  // microseconds until it holds or the deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // The condition is checked once more after the loop, so a condition that turned true right at
  // the deadline still passes. A fatal assertion inside a void helper returns from Await only, so
  // on a timeout the calling test goes on to its next line.
  ASSERT_TRUE(ready());
}

// Each test gets a temporary folder of its own with a blank card image in it, and each test
// formats that card itself.
class ArchiveCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { card = testing::MakeImage(temp.file("card.img")); }
  testing::TempDir temp;
  std::string card;
};

TEST_F(ArchiveCommandsTest, RestoreWithFormatRefusesABadArchiveBeforeFormatting) {
  // The card gets a volume and one 300-byte program. Its digest is then taken, so any write made
  // by the refused restores below would show.
  ASSERT_EQ(Vexo({"--quiet", "format", card}).status, 0);
  const std::string program = temp.file("Pong.vxe");
  testing::PutFile(program, testing::Pattern(300, 1));
  ASSERT_EQ(Vexo({"--quiet", "import", card, program}).status, 0);
  const std::uint64_t before = testing::CardDigest(card);

  // Two kinds of bad input: 3000 patterned bytes that are no archive at all, and a real archive
  // whose payload is not an image.
  const std::string notAnArchive = temp.file("notes.VexoImage");
  testing::PutFile(notAnArchive, testing::Pattern(3000, 2));
  const std::string notAnImage = temp.file("other.VexoImage");
  testing::WriteArchive(notAnImage, testing::Pattern(100, 3));  // a payload without "DMLE"
  for (const std::string& archive : {notAnArchive, notAnImage}) {
    SCOPED_TRACE(archive);
    // `--yes` would answer the reformat question if it were asked, and `--format` would erase the
    // card first, so the archive has to be judged before either happens.
    const testing::VexoResult result = Vexo({"--yes", "restore", card, archive, "--format"});
    EXPECT_EQ(result.status, 1);
    // With no "reformat" in the messages and an unchanged digest, the refusal came before the
    // question and before any write.
    EXPECT_EQ(result.err.find("reformat"), std::string::npos);  // not even asked
    EXPECT_EQ(testing::CardDigest(card), before);
  }
}

// With --verify, a backup and an export read their archive back before it takes its name.
TEST_F(ArchiveCommandsTest, VerifiedBackupAndExportKeepArchivesThatReadBack) {
  ASSERT_EQ(Vexo({"--quiet", "format", card}).status, 0);
  const std::string program = temp.file("Pong.vxe");
  testing::PutFile(program, testing::Pattern(3000, 1));
  ASSERT_EQ(Vexo({"--quiet", "import", card, program}).status, 0);
  const std::string backup = temp.file("card.VexoImage"), exported = temp.file("Pong.VexoImage");
  // Both commands put the command name at index 1 and the archive path at index 3, which the trace
  // and the listing below rely on.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--verify", "backup", card, backup},
        std::vector<std::string>{"--verify", "export", card, exported, "Pong"}}) {
    SCOPED_TRACE(command[1]);
    const testing::VexoResult result = Vexo(command);
    EXPECT_EQ(result.status, 0) << result.err;
    // A read-back that passes prints nothing on stderr.
    EXPECT_EQ(result.err, "");
    // `restore --list` reads the finished archive back and names its one entry.
    EXPECT_EQ(Vexo({"restore", "--list", command[3]}).out, "Pong\n");
  }
}

// A folder or a FIFO where the archive should go is left alone, not replaced after the question.
TEST_F(ArchiveCommandsTest, ExportAndBackupReplaceOnlyRegularFiles) {
  ASSERT_EQ(Vexo({"--quiet", "format", card}).status, 0);
  // Two programs, a and b, so the export below has two entries to put in one archive.
  for (const char* name : {"a.vxe", "b.vxe"}) {
    const std::string program = temp.file(name);
    testing::PutFile(program, testing::Pattern(300, 1));
    ASSERT_EQ(Vexo({"--quiet", "import", card, program}).status, 0);
  }
  const std::string folder = temp.file("folder.VexoImage");
  std::filesystem::create_directory(folder);
  const std::string fifo = temp.file("fifo.VexoImage");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // `--yes` would agree to any Replace question, so finding no "Replace" in the messages shows
  // that each refusal came before the question. The FIFO is tried both by a backup and by a
  // two-entry export.
  const std::vector<std::vector<std::string>> commands = {
      {"--yes", "backup", card, folder},
      {"--yes", "backup", card, fifo},
      {"--yes", "export", card, fifo, "a", "b"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1] + " " + command[3]);
    const testing::VexoResult result = Vexo(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Cannot save the image as " + command[3]), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Replace"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(testing::FolderNames(temp.path()).size(), 5u);  // card, programs, folder, FIFO
}

TEST_F(ArchiveCommandsTest, CtrlCDuringABackupLeavesNoArchive) {
  ASSERT_EQ(Vexo({"--quiet", "format", card}).status, 0);
  const std::string world = temp.file("world.gci");
  // 48 MiB of noise in the Common Storage Area at offset 0 makes the backup run long enough to be
  // interrupted while it writes.
  testing::PutFile(world, testing::Noise(48 << 20, 5));
  ASSERT_EQ(Vexo({"--quiet", "csa", card, world, "0"}).status, 0);
  const std::string folder = temp.path() + "/backups";
  std::filesystem::create_directory(folder);

  // The backup runs as a process of its own so that it can receive SIGINT. Its messages go to
  // `backup.err`.
  Running backup({"backup", card, folder + "/card.VexoImage"}, temp.file("backup.err"));
  // A file showing in the folder means the archive is being written, so the signal lands in the
  // middle of the work.
  Await([&] { return !testing::FolderNames(folder).empty(); });  // the archive is being made
  backup.interrupt();
  // 130 is 128 plus SIGINT's number 2, the status the program exits with here. `Running::wait`
  // would give -1 if the signal had killed the process instead.
  EXPECT_EQ(backup.wait(), 130);
  EXPECT_NE(backup.messages().find("Cancelled"), std::string::npos);
  // The partly written archive is gone: nothing at all is left in the folder.
  EXPECT_TRUE(testing::FolderNames(folder).empty());
}

TEST_F(ArchiveCommandsTest, CtrlCDuringARestoreLeavesWholeEntries) {
  // The archive below is packed with 7zz, so the test is skipped where that program is missing.
  SKIP_WITHOUT_7ZZ();
  std::vector<testing::StoredEntry> stored;
  // 40 entries, each with 1 MiB of noise seeded by its index, so every entry's bytes differ. Each
  // header is given that length and the checksum of its program.
  for (int i = 0; i < 40; ++i) {
    testing::StoredEntry e = testing::Stored("", "e" + std::to_string(100 + i), 64, 0, 0, 0,
                                             static_cast<std::uint8_t>(i));
    e.data.gci = testing::Noise(1 << 20, static_cast<std::uint32_t>(i));
    e.header.setGcilen(1 << 20);
    e.header.setProgsum(ProgramSum(e.data.program.data(), e.data.program.size()));
    stored.push_back(e);
  }
  const std::string archive = temp.file("many.VexoImage");
  // `-mx0` stores the payload uncompressed, under the name Vexo.
  testing::PackWith7zz(archive, {{"Vexo", testing::PayloadOf(stored)}}, "-mx0");
  ASSERT_EQ(Vexo({"--quiet", "format", card}).status, 0);

  Running restore({"--quiet", "restore", card, archive}, temp.file("restore.err"));
  // The first entry's bytes are on the card (its header comes once the restore ends or stops).
  Await([&] {
    // The bytes of the first stored entry are compared in full against the card at slot 1's gci
    // sector.
    return testing::ReadBytes(card, (testing::S(1) + kGciSector) * 512, 1 << 20) == stored[0].data.gci;
  });
  restore.interrupt();
  EXPECT_EQ(restore.wait(), 130);
  EXPECT_NE(restore.messages().find("Cancelled"), std::string::npos);

  const testing::VexoResult diag = Vexo({"diag", card});
  // On failure, only diag's last line is shown: the search for the newline starts before the final
  // one.
  EXPECT_EQ(diag.status, 0) << diag.out.substr(diag.out.rfind('\n', diag.out.size() - 2));
  const testing::VexoResult ls = Vexo({"ls", card});
  // Each entry the restore finished is one line of the `ls` output.
  const auto lines = std::count(ls.out.begin(), ls.out.end(), '\n');
  EXPECT_GE(lines, 1);
  // At least the first entry made it, and fewer than all 40.
  EXPECT_LT(lines, 40);  // stopped before the end
  // The entries that are listed are whole and in order: slot k holds the bytes of stored entry
  // k-1.
  for (int slot = 1; slot <= lines; ++slot)
    EXPECT_EQ(testing::ReadBytes(card, (testing::S(slot) + kGciSector) * 512, 1 << 20),
              stored[static_cast<std::size_t>(slot - 1)].data.gci);
}

}  // namespace
}  // namespace vexo
