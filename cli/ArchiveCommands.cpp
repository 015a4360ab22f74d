// vexo export, backup and restore: image archives.

#include <sys/stat.h>

#include <map>
#include <ostream>

#include "cli/CardSession.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "transfer/ArchiveDestination.h"
#include "transfer/Backup.h"
#include "transfer/Restore.h"
#include "volume/Format.h"

namespace vexo {
namespace {

// True only when `stat` succeeds and the path is a directory. A path that does not exist yet
// counts as not a folder, so export writes the archive under that very name.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The dialog's choices from the command line: skips and renames name items by their text.
struct Choices {
  // Item texts whose boxes are cleared, one for each `--skip`.
  std::vector<std::string> skips;
  // Keyed by the old text: a repeated `--rename` of the same ITEM keeps only the last NEWITEM.
  std::map<std::string, std::string> renames;
  std::optional<std::string> category;
  bool withoutCsa = false;
};

// Empty when a `--rename` has no '='. The text is split at its first '=', so "A=B=C" renames "A"
// to "B=C", and "A=" gives an empty new text, which is accepted here.
std::optional<Choices> ChoicesOf(const Arguments& args, Prompter& ui) {
  Choices choices;
  choices.skips = args.values("--skip");
  for (const std::string& rename : args.values("--rename")) {
    const std::size_t eq = rename.find('=');
    if (eq == std::string::npos) {
      ui.message("--rename takes ITEM=NEWITEM, not " + rename);
      return std::nullopt;
    }
    choices.renames[rename.substr(0, eq)] = rename.substr(eq + 1);
  }
  choices.category = args.value("--category");
  choices.withoutCsa = args.has("--no-csa");
  return choices;
}

// Applies the choices as the dialog would; false (after a message) when an item is unknown.
bool Apply(const Choices& choices, RestoreList& list, Prompter& ui) {
  // Linear search by exact text, first match wins. It reports the miss itself, so callers only
  // return false.
  const auto find = [&](const std::string& text) -> RestoreItem* {
    for (RestoreItem& item : list.items())
      if (item.text == text) return &item;
    ui.message("No entry '" + text + "' in the image");
    return nullptr;
  };
  std::vector<std::pair<RestoreItem*, std::string>> renames;
  for (const auto& [from, to] : choices.renames) {
    RestoreItem* item = find(from);
    if (item == nullptr) return false;
    renames.emplace_back(item, to);
  }
  for (const std::string& skip : choices.skips) {
    RestoreItem* item = find(skip);
    if (item == nullptr) return false;
    item->checked = false;
  }
  for (auto& [item, to] : renames) item->text = to;
  if (choices.category) list.ChangeCheckedCategory(*choices.category);
  // The area is restored unless left out; over the card's own area the question decides.
  if (list.csa) list.csa->checked = !choices.withoutCsa;
  return true;
}

}  // namespace

// Positional arguments are the card, the output path, then the entry captions. An output folder
// takes exactly one caption, and the archive's path inside it is built from that caption.
int ExportCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  if (!session.openVolume(args.positional[0], CardUse::Reading)) return kExitStopped;
  const std::string category = args.value("-c").value_or("");
  const std::vector<std::string> captions(args.positional.begin() + 2, args.positional.end());
  std::string out = args.positional[1];
  if (IsFolder(out)) {
    if (captions.size() != 1) {
      io.prompter.message("Several entries go into one archive: give its path, not a folder");
      return kExitUsage;
    }
    out = SingleEntryArchivePath(out, captions[0]);
  }
  // An empty slot list, or a refusal to write the archive, stops the command before anything is
  // written.
  const std::optional<std::vector<int>> slots = ExportSlots(session.directory, category, captions);
  if (!slots || !MayWriteArchive(io.prompter, out)) return kExitStopped;
  // Export passes false where backup passes `BacksUpCsa(dir)`.
  return WriteImageArchive(session.directory, session.disk, session.drive, *slots, false, out)
             ? kExitDone
             : kExitStopped;
}

// Reads the card shared, asks before writing the archive, and then writes every slot `BackupSlots`
// names.
int BackupCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  if (!session.openVolume(args.positional[0], CardUse::Reading)) return kExitStopped;
  const std::string& out = args.positional[1];
  if (!MayWriteArchive(io.prompter, out)) return kExitStopped;
  Directory& dir = session.directory;
  return WriteImageArchive(dir, session.disk, session.drive, BackupSlots(dir), BacksUpCsa(dir), out)
             ? kExitDone
             : kExitStopped;
}

// Two modes. `--list` reads only the archive and never opens a card. It prints each item's text,
// with the area's text last when the archive has one.
int RestoreCommand(const Arguments& args, CommandIo& io) {
  if (args.has("--list")) {
    if (args.positional.size() != 1) {
      io.prompter.message("restore --list takes an ARCHIVE and nothing else");
      return kExitUsage;
    }
    const std::optional<RestoreList> list = ReadRestoreList(io.prompter, args.positional[0]);
    if (!list) return kExitStopped;
    if (io.json) {
      WriteRestoreListJson(io.out, args.positional[0], *list);
      return kExitDone;
    }
    for (const RestoreItem& item : list->items()) io.out << item.text << '\n';
    if (list->csa) io.out << list->csa->text << '\n';
    return kExitDone;
  }
  // Only reached without `--list`, so `--json` is rejected below: JSON output exists only for
  // listing.
  if (args.positional.size() != 2) {
    io.prompter.message("restore takes a CARD and an ARCHIVE");
    return kExitUsage;
  }
  if (io.json) {
    io.prompter.message("--json lists an archive: restore --list ARCHIVE");
    return kExitUsage;
  }
  // Choices are parsed before the card is opened, so a malformed `--rename` ends with a usage
  // error and the card is left untouched.
  const std::optional<Choices> choices = ChoicesOf(args, io.prompter);
  if (!choices) return kExitUsage;
  CardSession session(io);
  const std::string& card = args.positional[0];
  const bool format = args.has("--format");
  // With `--format`, only the disk is attached, with no directory load, since the card need not
  // hold a volume yet. Otherwise the volume's directory is loaded. Both hold the card for writing.
  if (format ? !session.openDisk(card, CardUse::Writing)
             : !session.openVolume(card, CardUse::Writing))
    return kExitStopped;
  // Stays true unless the choice callback ran and `Apply` failed. This separates a bad name given
  // by the user from a failed restore.
  bool chosen = true;
  // The card is formatted only once the archive has been read and checked.
  const BeforeRestoreWrites formatFirst = [&] {
    return FormatDrive(session.directory, session.disk, session.drive, FormatCompletion::Silent);
  };
  // An empty `BeforeRestoreWrites` is passed when there is no `--format`.
  const bool restored = RestoreImage(
      session.directory, {session.disk, session.drive, ""}, args.positional[1],
      [&](RestoreList& list) { return chosen = Apply(*choices, list, io.prompter); },
      format ? formatFirst : BeforeRestoreWrites());
  // Runs whether or not the restore succeeded, before the exit code is chosen.
  const bool flushed = session.operation.finish();
  // An unknown item name is reported as a usage error, ahead of any restore failure.
  if (!chosen) return kExitUsage;
  return restored && flushed ? kExitDone : kExitStopped;
}

}  // namespace vexo
