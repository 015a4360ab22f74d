// vexo import, attach, csa and copy: moving PC files and entries onto cards.

#include "cli/CardSession.h"
#include "cli/Commands.h"
#include "transfer/Attach.h"
#include "transfer/CsaInsert.h"
#include "transfer/EntryCopy.h"
#include "transfer/FileKind.h"
#include "transfer/ProgramImport.h"

namespace vexo {
namespace {

// The category comes from the named option, or is empty when the option is absent.
VolumeTarget TargetOf(const CardSession& session, const Arguments& args, const char* option) {
  return {session.disk, session.drive, args.value(option).value_or("")};
}

}  // namespace

// Positional arguments are the card and the PC file to import. The optional `-c` chooses the
// category.
int ImportCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  if (!session.openVolume(args.positional[0], CardUse::Writing)) return kExitStopped;
  const bool imported = ImportProgram(session.directory, session.buffers,
                                      TargetOf(session, args, "-c"), args.positional[1],
                                      session.separators);
  return session.operation.finish() && imported ? kExitDone : kExitStopped;
}

int AttachCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  if (!session.openVolume(args.positional[0], CardUse::Writing)) return kExitStopped;
  const std::string& file = args.positional[2];
  // Only a file whose base name classifies as `SmFile` is attached as one; every other file is
  // attached as graphics.
  const Attachment kind = KindOf(BaseName(file)) == FileKind::SmFile ? Attachment::SmFile
                                                                     : Attachment::Graphics;
  const bool attached = AttachFile(session.directory, session.buffers, TargetOf(session, args, "-c"),
                                   args.positional[1], file, kind, session.separators);
  return session.operation.finish() && attached ? kExitDone : kExitStopped;
}

// The offset is checked before the card is opened, so a bad value ends with a usage exit and
// nothing is touched.
int CsaCommand(const Arguments& args, CommandIo& io) {
  const std::optional<std::int32_t> offset = ParseSectorOffset(args.positional[2]);
  if (!offset) {
    io.prompter.message("Invalid sector offset '" + args.positional[2] +
                        "': give nnn (decimal), 0xnnn or $nnn (hex), not below 0");
    return kExitUsage;
  }
  CardSession session(io);
  if (!session.openVolume(args.positional[0], CardUse::Writing)) return kExitStopped;
  const bool inserted = InsertIntoCsa(session.directory, {session.disk, session.drive, ""},
                                      args.positional[1], *offset);
  return session.operation.finish() && inserted ? kExitDone : kExitStopped;
}

// Positional arguments are the source card, the entry name, and the target card.
int CopyCommand(const Arguments& args, CommandIo& io) {
  CardSession session(io);
  // The target is written, and the source read, from what each holds under its lock: a copy
  // within one card has it to itself from the start.
  if (!session.openDisk(args.positional[0], CardUse::Reading)) return kExitStopped;
  const int from = session.disk;
  // Both cards are attached for reading first, only to learn whether they are the same disk.
  if (!session.openDisk(args.positional[2], CardUse::Reading)) return kExitStopped;
  // When source and target are the same card, it is taken for writing from the start, so the
  // lookup reads under the lock the copy writes with. Different cards let the source be read
  // shared.
  const CardUse sourceUse = session.disk == from ? CardUse::Writing : CardUse::Reading;
  if (!session.openVolume(args.positional[0], sourceUse)) return kExitStopped;
  CopySource source;
  source.disk = session.disk;
  source.category = args.value("-c").value_or("");
  source.filename = args.positional[1];
  source.slot = session.directory.FindListedEntry(source.category, source.filename);
  if (source.slot == kNoSlot) {
    io.prompter.message(NoSuchEntryText(source.filename, source.category));
    return kExitStopped;
  }
  // From here on, `session.disk` and `session.drive` name the target, while `directory` still
  // holds the source's loaded copy. `source.disk` keeps the source's number from before.
  if (!session.openDisk(args.positional[2], CardUse::Writing)) return kExitStopped;
  const bool copied =
      CopyEntry(session.directory, source, TargetOf(session, args, "--to-category"));
  return session.operation.finish() && copied ? kExitDone : kExitStopped;
}

}  // namespace vexo
