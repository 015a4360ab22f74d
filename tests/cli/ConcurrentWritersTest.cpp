// Two, and eight, vexo programs at one card image at once: every command that said it was done
// left its change on the card, one that was refused was refused before it wrote anything, the
// chain stays whole, and a listing beside them never meets an operation half done. Rounds are
// many when VEXO_CONCURRENCY_ROUNDS says so (50 when the locking changes), a few otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "tests/cli/RunVexoForTest.h"
#include "tests/cli/RunningVexo.h"
#include "tests/support/CardImage.h"

namespace vexo {
namespace {

using testing::Running;
using testing::Vexo;

constexpr const char* kLockText =
    "Pysical drive lock failed, do you have this drive open in a disk editor?\n";
constexpr const char* kWaitText = "waiting for E:, which another program is writing\n";

enum class Kind { Import, Rename, Remove, Copy };

// One command of a round, on entries of its own: what it runs, and which entries the card
// holds after it, done or refused.
struct Writer {
  Kind kind;
  int n;
  std::vector<std::string> words(const std::string& card, const std::string& folder) const {
    const std::string i = std::to_string(n);
    switch (kind) {
      case Kind::Import: return {"--yes", "import", card, folder + "/New" + i + ".vxe", "-c", "X"};
      case Kind::Rename: return {"--yes", "rename", card, "Old" + i, "-c", "Base", "--name", "Renamed" + i};
      case Kind::Remove: return {"--yes", "rm", card, "Gone" + i, "-c", "Base"};
      case Kind::Copy: return {"--yes", "copy", card, "Src" + i, card, "-c", "Base", "--to-category", "Copies"};
    }
    return {};
  }
  // Entries there when the command was done, and those there when it was refused.
  std::set<std::string> done() const {
    const std::string i = std::to_string(n);
    switch (kind) {
      case Kind::Import: return {"X/New" + i};
      case Kind::Rename: return {"Base/Renamed" + i};
      case Kind::Remove: return {};
      case Kind::Copy: return {"Copies/Src" + i};
    }
    return {};
  }
  std::set<std::string> refused() const {
    const std::string i = std::to_string(n);
    switch (kind) {
      case Kind::Import: return {};
      case Kind::Rename: return {"Base/Old" + i};
      case Kind::Remove: return {"Base/Gone" + i};
      case Kind::Copy: return {};
    }
    return {};
  }
  std::set<std::string> touched() const {
    std::set<std::string> all = done();
    all.merge(refused());
    return all;
  }
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Rounds() {
  const char* rounds = std::getenv("VEXO_CONCURRENCY_ROUNDS");
  return rounds ? std::max(1, std::atoi(rounds)) : 3;
}

class ConcurrentWritersTest : public ::testing::Test {
 protected:
  // A card whose Base category holds the entries every writer of a round works on.
  void makeCard(int writers) {
    card = testing::MakeImage(temp.file("card.img"));
    ASSERT_EQ(Vexo({"format", card}).status, 0);
    for (int n = 0; n < writers; ++n) {
      const std::string i = std::to_string(n);
      write("New" + i + ".vxe", "new" + i);
      for (const std::string& name : {"Old" + i, "Gone" + i, "Src" + i})
        ASSERT_EQ(Vexo({"import", card, write(name + ".vxe", name), "-c", "Base"}).status, 0);
    }
  }
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = temp.file(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::set<std::string> entries() {
    std::set<std::string> all;
    std::istringstream categories(Vexo({"ls", "--categories", card}).out);
    for (std::string category; std::getline(categories, category);) {
      std::istringstream rows(Vexo({"ls", card, category}).out);
      for (std::string row; std::getline(rows, row);) all.insert(category + "/" + row.substr(0, row.find('\t')));
    }
    return all;
  }

  // Starts the writers together, with a listing run over and over beside them, and checks the
  // card they leave.
  void round(const std::vector<Writer>& writers) {
    std::vector<std::unique_ptr<Running>> running;
    for (std::size_t k = 0; k < writers.size(); ++k)
      running.push_back(std::make_unique<Running>(writers[k].words(card, temp.path()),
                                                  temp.file("writer" + std::to_string(k)),
                                                  "/dev/null"));
    std::vector<int> status(writers.size(), -2);
    int listings = 0;
    for (bool busy = true; busy; ++listings) {
      const std::string said = temp.file("reader");
      const Running reader({"ls", card, "Base"}, said, "/dev/null");
      const int listed = reader.wait();
      const std::string text = Read(said);
      EXPECT_EQ(text.find("Errors in Vexo File system"), std::string::npos) << text;
      EXPECT_TRUE(listed == 0 || text.find(kLockText) != std::string::npos) << text;
      busy = false;
      for (std::size_t k = 0; k < writers.size(); ++k) {
        if (status[k] != -2) continue;
        if (running[k]->exited()) status[k] = running[k]->wait();
        else busy = true;
      }
    }
    const std::set<std::string> now = entries();
    for (std::size_t k = 0; k < writers.size(); ++k) {
      const std::string said = running[k]->messages();
      const std::vector<std::string> words = writers[k].words(card, temp.path());
      std::string command;
      for (const std::string& w : words) command += w + " ";
      const bool done = status[k] == 0;
      // Refused only with the lock message, and before anything was written.
      if (!done) {
        EXPECT_EQ(status[k], 1) << command;
        EXPECT_TRUE(said == kLockText || said == std::string(kWaitText) + kLockText) << command << said;
      }
      for (const std::string& entry : writers[k].touched()) {
        const bool expected = (done ? writers[k].done() : writers[k].refused()).count(entry) > 0;
        EXPECT_EQ(now.count(entry) > 0, expected) << command << (done ? "(done) " : "(refused) ") << entry;
      }
      refusals += done ? 0 : 1;
    }
    const testing::VexoResult diag = Vexo({"diag", card});
    EXPECT_EQ(diag.status, 0) << diag.out << diag.err;
    EXPECT_NE(diag.out.find("All ok"), std::string::npos) << diag.out;
    (void)listings;
  }

  testing::TempDir temp;
  std::string card;
  int refusals = 0;
};

TEST_F(ConcurrentWritersTest, TwoWritersTakeTurns) {
  const std::vector<std::pair<Kind, Kind>> pairs{
      {Kind::Import, Kind::Import}, {Kind::Import, Kind::Rename}, {Kind::Import, Kind::Remove},
      {Kind::Copy, Kind::Import},   {Kind::Rename, Kind::Remove}, {Kind::Copy, Kind::Remove},
      {Kind::Rename, Kind::Rename}, {Kind::Copy, Kind::Copy},
  };
  for (int r = 0; r < Rounds() && !HasFailure(); ++r) {
    for (const auto& [first, second] : pairs) {
      SCOPED_TRACE("round " + std::to_string(r));
      makeCard(2);
      round({{first, 0}, {second, 1}});
    }
  }
  RecordProperty("refused", refusals);
}

TEST_F(ConcurrentWritersTest, EightWritersTakeTurns) {
  const std::vector<Writer> eight{{Kind::Import, 0}, {Kind::Import, 1}, {Kind::Import, 2},
                                  {Kind::Rename, 3}, {Kind::Rename, 4}, {Kind::Remove, 5},
                                  {Kind::Copy, 6},   {Kind::Copy, 7}};
  for (int r = 0; r < Rounds() && !HasFailure(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    makeCard(8);
    round(eight);
  }
  RecordProperty("refused", refusals);
}

}  // namespace
}  // namespace vexo
