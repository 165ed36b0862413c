#pragma once

// How the rank read models, the client report and the CSV export read: on a read-only
// connection of their own, in one snapshot, so that they neither hold the Db lock nor wait
// for it while they read, and see one committed state however many parts they read.

#include <type_traits>
#include <utility>

#include "korvanta/commands/context.hpp"
#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/shared_db.hpp"

namespace korvanta::commands {

// Runs `read(connection)` as above. A file without the read schema gets it first, under
// the lock; the marks that the read worked out are kept afterwards, by the background
// rebuild once the read has answered, or here a slice at a time. A database without a
// file is read under the lock.
template <class Read>
auto read_ranks(Context& context, store::Db& db, Read&& read)
    -> std::invoke_result_t<Read, store::Connection&> {
  auto reader = store::read_db(db);
  if (!reader) return store::with_db(db, std::forward<Read>(read));
  if (!store::has_read_schema(**reader)) {
    if (auto ensured = store::with_db(db, store::ensure_read_schema); !ensured) {
      return unexpected(std::move(ensured).error());
    }
  }
  if (auto begun = store::begin_snapshot(**reader); !begun) {
    return unexpected(std::move(begun).error());
  }
  auto result = std::forward<Read>(read)(**reader);
  store::end_snapshot(**reader);
  if (context.marks_rebuild != nullptr) {
    context.marks_rebuild->keep(rank::take_unsaved_marks());
  } else {
    rank::save_marks(db, rank::take_unsaved_marks());
  }
  return result;
}

}  // namespace korvanta::commands
