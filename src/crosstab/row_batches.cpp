#include "crosstab/row_batches.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "crosstab/crosstab_error.h"
#include "crosstab/tuple_ids.h"
#include "platform/usable_cores.h"

namespace lorvane::crosstab {

namespace {

constexpr size_t kBlockRows = 16384;

// Rows as the source gave them: the needed fields of each row end to end (the coordinates, then the
// value), or the field count of a row lacking a column.
struct Block {
  uint64_t sequence = 0;
  size_t rows = 0;
  std::string arena;
  std::vector<uint32_t> ends;    // per row, per needed field: end offset in arena
  std::vector<uint32_t> shorts;  // per row: UINT32_MAX, or the field count of a short row
  std::vector<int64_t> lines;
  SourceProgress progress;
  std::exception_ptr error;
  bool last = false;
};

// The local ids of the distinct texts of one column in a block: an open-addressing table of (hash, id)
// over the texts themselves (no node per text, no division per lookup), emptied for the next block.
class TextIds {
 public:
  // The id (from 1) of `t` among `texts`, appending it when new.
  uint32_t id_of(std::string_view t, std::vector<std::string_view>& texts, bool& added) {
    if ((texts.size() + 1) * 2 > slots_.size()) grow(texts);
    const uint64_t h = std::hash<std::string_view>{}(t);
    const uint32_t tag = uint32_t(h >> 32) | 1;  // never 0: 0 marks a free slot
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        texts.push_back(t);
        const uint32_t id = uint32_t(texts.size());
        slots_[i] = (uint64_t(tag) << 32) | id;
        added = true;
        return id;
      }
      if (uint32_t(slot >> 32) == tag && texts[uint32_t(slot) - 1] == t) {
        added = false;
        return uint32_t(slot);
      }
    }
  }
  void clear() { std::fill(slots_.begin(), slots_.end(), 0); }

 private:
  void grow(const std::vector<std::string_view>& texts) {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t id = 1; id <= texts.size(); ++id) {
      const uint64_t h = std::hash<std::string_view>{}(texts[id - 1]);
      size_t i = size_t(h) & mask;
      while (slots_[i]) i = (i + 1) & mask;
      slots_[i] = (uint64_t(uint32_t(h >> 32) | 1) << 32) | id;
    }
  }
  std::vector<uint64_t> slots_;
};

unsigned default_workers() {
  const unsigned cores = platform::usable_cores();
  return cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
}

}  // namespace

struct BatchReader::Shared {
  CsvSource& source;
  ReadPlan plan;
  size_t fields_per_row = 0;  // coordinates and the value

  std::mutex mu;
  std::condition_variable work_ready, result_ready, room;
  std::deque<std::unique_ptr<Block>> work;
  std::map<uint64_t, std::unique_ptr<RowBatch>> results;
  uint64_t next_out = 0;
  size_t in_flight = 0, max_in_flight = 0;
  bool stop = false, blocks_done = false;

  std::thread taker;
  std::vector<std::thread> workers;

  Shared(CsvSource& src, ReadPlan p) : source(src), plan(std::move(p)) {
    fields_per_row = plan.coord_field.size() + plan.value_fields.size();
  }

  // False when the reader stops.
  bool hand_over(std::unique_ptr<Block> b) {
    std::unique_lock<std::mutex> lock(mu);
    room.wait(lock, [&] { return stop || in_flight < max_in_flight; });
    if (stop) return false;
    ++in_flight;
    work.push_back(std::move(b));
    work_ready.notify_one();
    return true;
  }

  void take_rows() {
    uint64_t sequence = 0;
    auto fresh = [&] {
      auto b = std::make_unique<Block>();
      b->sequence = sequence++;
      b->ends.reserve(kBlockRows * fields_per_row);
      b->shorts.reserve(kBlockRows);
      b->lines.reserve(kBlockRows);
      return b;
    };
    std::unique_ptr<Block> b = fresh();
    Row row;
    try {
      while (source.next(row)) {
        b->lines.push_back(source.line());
        if (row.size() < plan.needed_fields || has_extra_fields(row, plan.columns)) {
          b->shorts.push_back(uint32_t(row.size()));
          b->ends.insert(b->ends.end(), fields_per_row, uint32_t(b->arena.size()));
        } else {
          b->shorts.push_back(UINT32_MAX);
          for (size_t f : plan.coord_field) {
            b->arena.append(row.text[f]);
            b->ends.push_back(uint32_t(b->arena.size()));
          }
          for (size_t f : plan.value_fields) {
            b->arena.append(row.text[f]);
            b->ends.push_back(uint32_t(b->arena.size()));
          }
        }
        // A block also ends before its text outgrows 32-bit offsets.
        if (++b->rows == kBlockRows || b->arena.size() > (size_t(1) << 31)) {
          b->progress = source.progress();
          if (!hand_over(std::move(b))) return;
          b = fresh();
        }
      }
    } catch (...) {
      b->error = std::current_exception();
    }
    b->progress = source.progress();
    b->last = true;
    hand_over(std::move(b));
  }

  void work_on_blocks() {
    std::vector<TextIds> seen(plan.coord_field.size());
    for (;;) {
      std::unique_ptr<Block> b;
      {
        std::unique_lock<std::mutex> lock(mu);
        work_ready.wait(lock, [&] { return stop || !work.empty(); });
        if (stop) return;
        b = std::move(work.front());
        work.pop_front();
      }
      const uint64_t sequence = b->sequence;
      std::unique_ptr<RowBatch> out = std::make_unique<RowBatch>();
      try {
        ids_of(*b, *out, seen);
      } catch (...) {
        // Out of memory: the rows of the batch are lost, so the batch ends the reading with the error.
        out = std::make_unique<RowBatch>();
        out->values.resize(plan.coord_field.size());
        out->error = std::current_exception();
        out->last = true;
      }
      for (auto& m : seen) m.clear();
      {
        std::lock_guard<std::mutex> lock(mu);
        results.emplace(sequence, std::move(out));
        result_ready.notify_all();
      }
    }
  }

  void ids_of(Block& b, RowBatch& out, std::vector<TextIds>& seen) {
    const size_t n = plan.coord_field.size(), nx = plan.nx;
    const size_t nv = plan.value_fields.size(), stride = std::max<size_t>(1, nv);
    out.rows = b.rows;
    out.stride = stride;
    out.lines = std::move(b.lines);
    out.progress = b.progress;
    out.error = b.error;
    out.last = b.last;
    out.arena = std::move(b.arena);
    out.values.assign(n, {});
    out.tx.reserve(b.rows);
    out.ty.reserve(b.rows);
    out.kinds.reserve(b.rows * stride);
    out.numbers.reserve(b.rows * stride);
    out.aux.reserve(b.rows * stride);
    TupleIds tuples_x(nx), tuples_y(n - nx);
    std::vector<uint32_t> ids(n, 0);
    std::vector<std::string_view> last_text(n);
    std::vector<uint32_t> last_id(n, 0);
    uint32_t last_x = 0, last_y = 0;
    bool changed_x = true, changed_y = true;
    auto tuple_of = [&](RowBatch::Tuples& list, TupleIds& t, const uint32_t* p, size_t row) {
      bool added = false;
      const uint32_t id = t.id_of(p, added);
      if (added) {
        list.ids.insert(list.ids.end(), p, p + t.width());
        list.first_row.push_back(uint32_t(row));
      }
      return id;
    };
    const char* text = out.arena.data();
    for (size_t r = 0; r < b.rows; ++r) {
      const uint32_t* ends = b.ends.data() + r * fields_per_row;
      auto field = [&](size_t i) {
        const uint32_t begin = r == 0 && i == 0 ? 0 : ends[ptrdiff_t(i) - 1];
        return std::string_view(text + begin, ends[i] - begin);
      };
      if (b.shorts[r] != UINT32_MAX) {
        out.kinds.push_back(RowBatch::kShort);
        out.aux.push_back(b.shorts[r]);
        out.numbers.push_back(0);
        out.kinds.resize(out.kinds.size() + stride - 1, RowValue::Empty);
        out.aux.resize(out.aux.size() + stride - 1, 0);
        out.numbers.resize(out.numbers.size() + stride - 1, 0);
        out.tx.push_back(0);
        out.ty.push_back(0);
        continue;
      }
      size_t bad = SIZE_MAX;
      for (size_t k = 0; k < n; ++k) {
        const std::string_view t = field(k);
        uint32_t id = 0;
        if (t == last_text[k]) {
          id = last_id[k];
        } else if (!t.empty()) {
          bool added = false;
          id = seen[k].id_of(t, out.values[k], added);
          if (added) {
            // A value is checked where the block first meets it; the loader stops at that row.
            std::string what = text_problem(t);
            if (!what.empty() && bad == SIZE_MAX) {
              bad = out.bad_texts.size();
              out.bad_texts.push_back({k, std::move(what), t});
            }
          }
          last_text[k] = t;
          last_id[k] = id;
        }
        if (ids[k] != id) {
          ids[k] = id;
          (k < nx ? changed_x : changed_y) = true;
        }
      }
      if (changed_x) last_x = tuple_of(out.tuples_x, tuples_x, ids.data(), r);
      if (changed_y) last_y = tuple_of(out.tuples_y, tuples_y, ids.data() + nx, r);
      changed_x = changed_y = false;
      out.tx.push_back(last_x);
      out.ty.push_back(last_y);
      if (bad != SIZE_MAX) {
        out.kinds.push_back(RowBatch::kBadText);
        out.aux.push_back(uint32_t(bad));
        out.numbers.push_back(0);
        out.kinds.resize(out.kinds.size() + stride - 1, RowValue::Empty);
        out.aux.resize(out.aux.size() + stride - 1, 0);
        out.numbers.resize(out.numbers.size() + stride - 1, 0);
        continue;
      }
      for (size_t slot = 0; slot < stride; ++slot) {
        RowValue v;
        if (nv)
          v = RowValue::of_text(field(n + slot));
        else
          v.kind = RowValue::Count;
        out.kinds.push_back(v.kind);
        out.numbers.push_back(v.number);
        if (v.kind == RowValue::Text) {
          out.aux.push_back(uint32_t(out.texts.size()));
          out.texts.push_back(v.text);
        } else {
          out.aux.push_back(0);
        }
      }
    }
  }
};

BatchReader::BatchReader(CsvSource& source, ReadPlan plan, unsigned workers)
    : s_(std::make_unique<Shared>(source, std::move(plan))) {
  if (workers == 0) workers = default_workers();
  s_->max_in_flight = size_t(workers) * 2 + 2;
  source.parse_ahead();
  Shared& s = *s_;
  try {
    s.taker = std::thread([&s] { s.take_rows(); });
    for (unsigned i = 0; i < workers; ++i) s.workers.emplace_back([&s] { s.work_on_blocks(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.stop = true;
      s.room.notify_all();
      s.work_ready.notify_all();
    }
    if (s.taker.joinable()) s.taker.join();
    for (std::thread& t : s.workers) t.join();
    throw;
  }
}

BatchReader::~BatchReader() {
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->stop = true;
    s_->room.notify_all();
    s_->work_ready.notify_all();
  }
  if (s_->taker.joinable()) s_->taker.join();
  for (std::thread& t : s_->workers) t.join();
}

std::unique_ptr<RowBatch> BatchReader::next() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->result_ready.wait(lock, [&] { return s_->results.count(s_->next_out) != 0; });
  auto it = s_->results.find(s_->next_out);
  std::unique_ptr<RowBatch> b = std::move(it->second);
  s_->results.erase(it);
  ++s_->next_out;
  --s_->in_flight;
  s_->room.notify_one();
  return b;
}

}  // namespace lorvane::crosstab
