// The steps of a run's file sequence. The drivers mark the step they enter
// (EnterStep); a step lasts until the next is marked. In the shipped
// programs nobody listens and a mark is a test of a null pointer. The
// test-only fault injector listens, so that a fault can name the step it
// strikes in ("the first lookup of MAIL.DAT in its erase") instead of a
// call's place among all the calls of the run, which an extra call
// anywhere before it would move; it names the steps too.
#pragma once

enum class Step {
  kStart,          // before the look: the command line, the lock, the question
  kLook,           // the look at one file before the first change
  kInUse,          // the look for another process that has a file open
  kRoom,           // the room for the temporary files and for the backup
  kBackup,         // the copy into --backup=DIR
  kOpenOld,        // a conversion: the old file opened and found as looked at
  kMakeTemporary,  // the temporary file made, closed, opened again, sought
  kCopy,           // the records counted, read, converted and written out
  kCloseFiles,     // the old file and the temporary file closed (synced)
  kErase,          // the old file's erase
  kPutInPlace,     // the rename of the temporary file to the old file's name
  kLeftover,       // an earlier run's leftover put in place, or removed
  kStaleFiles,     // after a whole upgrade: the files the new release no longer wants, erased
};

// Told of every step the run enters, with the DOS path of the file it works
// on (nullptr for a step of the whole run). Null unless a test sets it.
using StepListener = void (*)(Step step, const char* dosPath);
inline StepListener stepListener = nullptr;

// Marks the step that the run enters from here on.
inline void EnterStep(Step step, const char* dosPath = nullptr) {
  if (stepListener != nullptr) stepListener(step, dosPath);
}
