/*
 * Implements the prompter on a stream. Messages, questions and text input are written to `err_`.
 * Answers are read from standard input only under the Ask policy on an interactive terminal;
 * otherwise they come from the policy or the default. Progress is one line, rewritten in place
 * with a carriage return and an erase-line escape and redrawn at most every 100 ms. That line is
 * cleared before any other output, so a message never lands in the middle of a bar, and it is
 * drawn only when not quiet and `err` is a terminal.
 */
#include "cli/TerminalPrompter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/Interrupt.h"

namespace vexo {
namespace {

// Unforced redraws closer together than this are skipped.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Returns an empty string for an `Answer` outside the four cases.
const char* ButtonName(Answer a) {
  switch (a) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
  }
  return "";
}

// The button that says yes, and the one that says no, of a button set.
Answer Affirmative(Buttons b) { return b == Buttons::OkCancel ? Answer::Ok : Answer::Yes; }
// OkCancel gives Ok and Cancel, YesNo gives Yes and No, and any other set gives Yes and Cancel.
Answer Negative(Buttons b) { return b == Buttons::YesNo ? Answer::No : Answer::Cancel; }

}  // namespace

// Answers are read only when `err` is a terminal and standard input is one too. Progress also
// needs `quiet` off.
TerminalPrompter::TerminalPrompter(AnswerPolicy policy, bool quiet, std::ostream& err,
                                   bool terminal)
    : policy_(policy),
      err_(err),
      interactive_(terminal && ::isatty(STDIN_FILENO)),
      quiet_(quiet),
      showProgress_(!quiet && terminal) {}

TerminalPrompter::~TerminalPrompter() { clearProgressLine(); }

void TerminalPrompter::message(const std::string& text) {
  clearProgressLine();
  err_ << text << std::endl;
}

void TerminalPrompter::waiting(const std::string& text) {
  if (quiet_ || text.empty()) return;
  clearProgressLine();
  err_ << text << std::endl;
}

// The answer is echoed after the question, so even answers given by the policy or the default
// appear in the output.
Answer TerminalPrompter::ask(const std::string& text, Buttons buttons, Answer preferred, Tone) {
  clearProgressLine();
  const Answer yes = Affirmative(buttons);
  const Answer no = Negative(buttons);
  err_ << text << " [" << ButtonName(yes) << "/" << ButtonName(no) << ", default "
            << ButtonName(preferred) << "] ";
  Answer answer = preferred;
  // Under `--yes` or `--no`, the answer is given without reading input, even on a terminal.
  if (policy_ == AnswerPolicy::Yes) {
    answer = yes;
  } else if (policy_ == AnswerPolicy::No) {
    answer = no;
  } else if (interactive_) {
    std::string line;
    std::getline(std::cin, line);
    const char c = line.empty() ? '\0' : static_cast<char>(std::tolower(line[0]));
    // Only the first letter counts, in either case: "ok" or "yes" choose the affirmative button
    // and "no" or "cancel" the negative one. An empty line or any other letter keeps `preferred`.
    if (c == 'y' || c == 'o') answer = yes;
    else if (c == 'n' || c == 'c') answer = no;
  }
  err_ << ButtonName(answer) << std::endl;
  return answer;
}

// `--no` cancels. Under Ask on a terminal, the line read is returned, with an empty line meaning
// `initial` and end of input meaning cancel. In every other case `initial` is echoed and returned.
std::optional<std::string> TerminalPrompter::input(const std::string& caption,
                                                   const std::string& prompt,
                                                   const std::string& initial) {
  clearProgressLine();
  err_ << caption << ": " << prompt << " [" << initial << "] ";
  if (policy_ == AnswerPolicy::No) {
    err_ << "Cancel" << std::endl;
    return std::nullopt;
  }
  if (policy_ == AnswerPolicy::Ask && interactive_) {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    return line.empty() ? initial : line;
  }
  err_ << initial << std::endl;
  return initial;
}

bool TerminalPrompter::cancelRequested() const { return InterruptRequested(); }

void TerminalPrompter::progressBegin(const std::string& label, std::uint64_t maximum,
                                     ProgressUnit unit) {
  label_ = label;
  meter_.begin(maximum, unit);
  progressShown_ = true;
  drawProgress(true);
}

void TerminalPrompter::progressLabel(const std::string& label) {
  label_ = label;
  drawProgress(true);
}

void TerminalPrompter::progressStep() {
  meter_.step();
  drawProgress(false);
}

void TerminalPrompter::progressSet(std::uint64_t position) {
  meter_.set(position);
  drawProgress(false);
}

void TerminalPrompter::progressEnd() {
  clearProgressLine();
  progressShown_ = false;
}

// `force` bypasses the throttle when progress begins or its label changes. Skipped steps still
// update `meter_`, so the next draw shows the latest figures.
void TerminalPrompter::drawProgress(bool force) {
  if (!showProgress_ || !progressShown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  err_ << "\r\033[K" << label_ << "  " << meter_.figures() << std::flush;
  lineDrawn_ = true;
}

// Does nothing unless a progress line is on screen, so plain messages add no escape codes.
void TerminalPrompter::clearProgressLine() {
  if (!lineDrawn_) return;
  err_ << "\r\033[K" << std::flush;
  lineDrawn_ = false;
}

}  // namespace vexo
