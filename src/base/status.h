// What became of a request, a page, a save or a record operation: ok, or a
// failure of one kind with its reason. Callers decide on the kind and never
// on the reason's words; the reason is in Simplified Chinese, ready for the
// reporter to show as it is (ui/console_status.h words what the reason
// leaves to it).
//
// A plain value: any thread may make, copy and read one.
#pragma once

#include <string>
#include <utility>

namespace work {

struct Status {
  // Only what some caller decides on has a kind of its own.
  enum class Kind {
    kOk,
    kNetwork,       // no complete answer: no connection, TLS, broken off, out of memory
    kHttpStatus,    // the server answered with a status of 400 or more
    kTooLarge,      // past a size bound (a body, a batch's pictures)
    kSlow,          // past a time bound, or too little moved for too long
    kRefused,       // the receiver of the body ended the transfer
    kIncomplete,    // the body ended before its document did
    kNotice,        // a notice page in place of the article (deleted, removed, …)
    kVerification,  // the platform's verification page: it limits this network
    kNoTitleOrDate,  // a page that tells no title or no publish time
    kUnreadable,    // an answer or a link that is not what it should be (a list, comments)
    kEmpty,         // a list answer that holds no list at all (the session sees none)
    kDisk,          // a file or folder could not be written
    kRecord,        // the folder's record cannot be used (damaged, locked, unwritable)
    kFolderBusy,    // another run holds the download folder
  };

  Status() = default;
  Status(Kind kind, std::string reason) : kind(kind), reason(std::move(reason)) {}

  bool ok() const { return kind == Kind::kOk; }
  // Reported as not saved, not as failed: the platform showed a page other
  // than the article, and a later run asks again.
  bool notice() const { return kind == Kind::kNotice || kind == Kind::kVerification || kind == Kind::kNoTitleOrDate; }
  bool operator==(const Status&) const = default;

  Kind kind = Kind::kOk;
  std::string reason;  // "" when ok
};

}  // namespace work
