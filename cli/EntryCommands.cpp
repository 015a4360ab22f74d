// vexo rm, rename and info: commands on one entry, named as the entry list shows it.

#include <ostream>

#include "cli/CardSession.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "volume/EntryMaintenance.h"

namespace vexo {
namespace {

// The entry a command names, as a selection in the entry list would; false after a message.
bool SelectEntry(CardSession& session, const Arguments& args, Selection& selection) {
  // The category is empty when `-c` is absent. The entry is looked up by the name the list shows,
  // and `kNoSlot` means no match.
  selection.disk = session.disk;
  selection.drive = session.drive;
  selection.category = args.value("-c").value_or("");
  selection.filename = args.positional[1];
  selection.entry = session.directory.FindListedEntry(selection.category, selection.filename);
  if (selection.entry == kNoSlot) {
    session.access.prompter().message(NoSuchEntryText(selection.filename, selection.category));
    return false;
  }
  return true;
}

}  // namespace

// Opens the card for writing before the lookup, so the entry is found under the lock that the
// delete then uses.
int RemoveCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  Selection selection;
  if (!session.openVolume(args.positional[0], CardUse::Writing) || !SelectEntry(session, args, selection))
    return kExitStopped;
  const bool deleted = DeleteEntry(session.directory, selection);
  // `finish` is evaluated first, so it runs even when the delete failed, and both must succeed for
  // `kExitDone`.
  return session.operation.finish() && deleted ? kExitDone : kExitStopped;
}

int RenameCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  Selection selection;
  if (!session.openVolume(args.positional[0], CardUse::Writing) || !SelectEntry(session, args, selection))
    return kExitStopped;
  // Starts from the entry's current values, and each option replaces only its own field. For
  // example, `--desc2 X` alone keeps the name and the other three descriptions.
  RenameRequest request = RenameDefaults(session.directory.header(selection.entry));
  request.filename = args.value("--name").value_or(request.filename);
  request.desc1 = args.value("--desc1").value_or(request.desc1);
  request.desc2 = args.value("--desc2").value_or(request.desc2);
  request.desc3 = args.value("--desc3").value_or(request.desc3);
  request.desc4 = args.value("--desc4").value_or(request.desc4);
  const bool renamed = RenameEntry(session.directory, selection, request);
  return session.operation.finish() && renamed ? kExitDone : kExitStopped;
}

// Reads the card shared. It prints one line per property, caption and value separated by a tab, or
// JSON with `--json`.
int InfoCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  Selection selection;
  if (!session.openVolume(args.positional[0], CardUse::Reading) || !SelectEntry(session, args, selection))
    return kExitStopped;
  if (io.json) {
    WriteEntryJson(io.out, args.positional[0], session.directory, selection.entry);
    return kExitDone;
  }
  for (const auto& [caption, value] : EntryProperties(session.directory.header(selection.entry)))
    io.out << caption << '\t' << value << '\n';
  return kExitDone;
}

}  // namespace vexo
