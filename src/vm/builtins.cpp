// The 13 builtin functions, the per-thread generator behind the random ones, and the
// variation state that lets cycle, sequence and shuffle remember where they are in a list.
//
// The generator is xoshiro256++ seeded once per thread (SplitMix64 expansion of 8 bytes of
// system entropy). It is per thread, not per Vm, and a snapshot records and restores its
// state, so a rewound story repeats the same draws. Builtins check the kinds of their
// arguments and stop the story with a runtime error instead of misreading a value.

#include <bit>
#include <cmath>
#include <cstring>

#include "io/hash.h"
#include "io/random.h"
#include "vm/interpreter.h"
#include "vm/printer.h"
#include "vm/value_map.h"
#include "vm/writer.h"

namespace bh::vm {

namespace {

// The lasting copy of the thread's generator state; the generator object below is only a workspace
// loaded from it.
thread_local RandomState t_random;

// Reloads the generator from `t_random` on every call, seeding that first if needed, so a state
// put back by a snapshot takes effect at the next draw.
io::Xoshiro256pp& generator_for(Vm& vm) {
  thread_local io::Xoshiro256pp generator;
  generator.set_state(seeded_thread_random_state(vm.io()).words);
  return generator;
}

// Draws through the thread's state words so that snapshots see every draw.
class Draws {
 public:
  explicit Draws(Vm& vm) : m_generator(generator_for(vm)) {}
  // Until this write the thread's words are those from before the draws. Keep one `Draws` alive at
  // a time on a thread: a second would reload the old words and repeat the draws, and a seed set
  // meanwhile would be overwritten here.
  ~Draws() { t_random.words = m_generator.state(); }
  Draws(const Draws&) = delete;
  Draws& operator=(const Draws&) = delete;

  std::uint64_t u64() noexcept { return m_generator.next(); }
  std::uint32_t u32() noexcept { return static_cast<std::uint32_t>(m_generator.next()); }

  // A uniform draw in 0 .. n-1 by multiply-and-reject.
  std::uint32_t bounded32(std::uint32_t n) noexcept {
    // The product's high half is the result and its low half decides on rejection. Since 2^32 is
    // rarely a multiple of n, some results would come up slightly more often; dropping draws whose
    // low half is below t = 2^32 mod n evens them out. For n = 6, t is 4.
    std::uint64_t m = static_cast<std::uint64_t>(u32()) * n;
    auto low = static_cast<std::uint32_t>(m);
    // t is always smaller than n, so a low half of n or more is accepted without working t out,
    // which usually spares the division.
    if (low < n) {
      // The wrapped value 2^32 - n has the same remainder by n as 2^32. One subtraction is tried
      // before the slower modulo, and for n above 2^31 neither is needed.
      std::uint32_t t = 0u - n;
      if (t >= n) t -= n;
      if (t >= n) t %= n;
      while (low < t) {
        m = static_cast<std::uint64_t>(u32()) * n;
        low = static_cast<std::uint32_t>(m);
      }
    }
    return static_cast<std::uint32_t>(m >> 32);
  }

  // The method of bounded32 with 64-bit draws and a 128-bit product. The two give different
  // results from the same state, so swapping one for the other changes what a seeded story draws.
  std::uint64_t bounded64(std::uint64_t n) noexcept {
    unsigned __int128 m = static_cast<unsigned __int128>(u64()) * n;
    auto low = static_cast<std::uint64_t>(m);
    if (low < n) {
      std::uint64_t t = 0ull - n;
      if (t >= n) t -= n;
      if (t >= n) t %= n;
      while (low < t) {
        m = static_cast<unsigned __int128>(u64()) * n;
        low = static_cast<std::uint64_t>(m);
      }
    }
    return static_cast<std::uint64_t>(m >> 64);
  }

  // A fraction in [0, 1) with every representable float reachable.
  float fraction() noexcept {
    std::uint64_t a = u64();
    // The number of leading zeros picks the power of two: half of all draws have none and land in
    // [0.5, 1), a quarter have one and land in [0.25, 0.5), and so on.
    int lz = std::countl_zero(a);
    // The low 23 bits of `a` become the mantissa. With 41 or more leading zeros the count would
    // run into those bits, so it continues in a fresh draw instead.
    if (lz >= 41) {
      std::uint64_t b = u64();
      lz = 41 + std::countl_zero(b);
      // The OR limits this last count to 21, so lz is at most 41 + 64 + 21 = 126 and the exponent
      // below cannot drop under 0.
      if (b == 0) lz += std::countl_zero(u32() | 0x7FFu);
    }
    // An exponent field of 126 stands for [0.5, 1), the highest range used, so the result never
    // reaches 1.
    std::uint32_t bits = (static_cast<std::uint32_t>(126 - lz) << 23) | static_cast<std::uint32_t>(a & 0x7FFFFF);
    return std::bit_cast<float>(bits);
  }

 private:
  io::Xoshiro256pp& m_generator;
};

Failure expects(Vm& vm, std::string_view builtin, std::string_view what, Value found) {
  return vm.runtime_error("Builtin '" + std::string(builtin) + "' expects " + std::string(what) + ", but found '" +
                          std::string(value_kind_name(found)) + "'");
}

Result<float> number_argument(Vm& vm, std::string_view builtin, Value value) {
  if (value.is(ValueTag::number)) return value.as_number();
  // A float holds whole numbers exactly up to 2^24; a larger visit count may be rounded.
  if (value.is(ValueTag::visit)) return static_cast<float>(value.as_visit());
  return expects(vm, builtin, "a number", value);
}

Result<ListObject*> list_argument(Vm& vm, std::string_view builtin, Value value) {
  if (auto* list = value.object_as<ListObject>()) return list;
  return expects(vm, builtin, "a list", value);
}

Result<Value> builtin_rnd(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(float start, number_argument(vm, "rnd", args[0]));
  BH_TRY_ASSIGN(float end, number_argument(vm, "rnd", args[1]));
  std::int32_t low = truncate_i32(start);
  std::int32_t high = truncate_i32(end);
  if (high < low) std::swap(low, high);  // rnd(6, 1) draws like rnd(1, 6)
  // Unsigned arithmetic wraps where the signed difference could overflow. For -2 and 3 the span is
  // 5, and adding r = 5 to the wrapped -2 comes back round to 3, so both ends can be drawn.
  std::uint32_t span = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low);
  // Made only after the arguments have passed, so a call that fails does not advance the
  // generator.
  Draws draws(vm);
  // The full 32-bit range has 2^32 values, and `span + 1` would wrap to 0, so the raw draw is used
  // as it is.
  std::uint32_t r = span == 0xFFFFFFFFu ? draws.u32() : draws.bounded32(span + 1);
  auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + r);
  return Value::from_number(static_cast<float>(result));
}

Result<Value> builtin_abs(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(float x, number_argument(vm, "abs", args[0]));
  return Value::from_number(std::fabs(x));
}

Result<Value> builtin_rnd01(Vm& vm, Value*, std::uint64_t) {
  Draws draws(vm);
  return Value::from_number(draws.fraction());
}

Result<Value> builtin_print(Vm&, Value* args, std::uint64_t) {
  // The results of the writes are dropped, so output that cannot be written does not stop the
  // story.
  StderrWriter writer;
  PrintedSet printed;
  (void)print_value(writer, args[0], &printed);
  (void)writer.write("\n");
  (void)writer.flush();
  return Value{};
}

Result<Value> builtin_round(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(float x, number_argument(vm, "round", args[0]));
  return Value::from_number(static_cast<float>(truncate_i64(x)));
}

// The state of a list content for cycle and sequence, which share one position. A state
// of another shape (a shuffle met by cycle, a position past a shorter list of the same key)
// starts again for the caller rather than being misread.
VariationState* position_state(Vm& vm, ListObject& list, VariationMode mode) {
  bool found = false;
  VariationState& state = get_variation_state(vm.variation_states, variation_key(list.items), found);
  // Cycle and sequence accept each other's state: the position carries over, and the mode stays as
  // whichever came first set it.
  if (!found || state.mode == VariationMode::shuffle) {
    state = VariationState{mode, 0, {}};
  }
  if (state.position >= list.items.size()) state.position = 0;
  return &state;
}

Result<Value> builtin_cycle(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(ListObject * list, list_argument(vm, "cycle", args[0]));
  if (list->items.empty()) return Value::nil();
  VariationState* state = position_state(vm, *list, VariationMode::cycle);
  Value item = list->items[state->position];
  // The stored position is that of the next item. With three items it runs 0, 1, 2 and then 0
  // again.
  state->position = static_cast<std::uint32_t>((state->position + 1) % list->items.size());
  return item;
}

Result<Value> builtin_sequence(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(ListObject * list, list_argument(vm, "sequence", args[0]));
  if (list->items.empty()) return Value::nil();
  VariationState* state = position_state(vm, *list, VariationMode::sequence);
  Value item = list->items[state->position];
  // Stops at the last item instead of wrapping: a, b, c is followed by c on every further call.
  if (state->position + 1 < list->items.size()) ++state->position;
  return item;
}

Result<Value> builtin_shuffle(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(ListObject * list, list_argument(vm, "shuffle", args[0]));
  std::size_t length = list->items.size();
  if (length == 0) return Value::nil();
  bool found = false;
  VariationState& state = get_variation_state(vm.variation_states, variation_key(list->items), found);
  // A cycle or sequence over the same content replaces the shuffle's state, so the next shuffle
  // starts a new round.
  if (!found || state.mode != VariationMode::shuffle) {
    // A position equal to the length means the round is used up, which sends this first call on to
    // the shuffling below.
    state = VariationState{VariationMode::shuffle, static_cast<std::uint32_t>(length), {}};
  }
  // Different lists can share a key, so the order must have this list's length before its entries
  // serve as indexes.
  if (state.position < length && state.order.size() == length) {
    return list->items[state.order[state.position++]];
  }
  state.order.resize(length);
  // Each round starts from the plain order, so the outcome depends on the generator's state alone
  // and not on the round before.
  for (std::size_t i = 0; i < length; ++i) state.order[i] = static_cast<std::uint32_t>(i);
  Draws draws(vm);
  // A Fisher-Yates shuffle from the end: j is drawn from 0 to i, both included, which makes all
  // orders equally likely. A single item skips the loop and uses no draw.
  for (std::size_t i = length - 1; i >= 1; --i) {
    auto j = static_cast<std::size_t>(draws.bounded64(i + 1));
    std::swap(state.order[i], state.order[j]);
  }
  // Entry 0 is handed out now, so the next call continues with entry 1.
  state.position = 1;
  return list->items[state.order[0]];
}

Result<Value> builtin_assert(Vm& vm, Value* args, std::uint64_t) {
  // Only the bool true passes; a number such as 1 counts as a failed assertion.
  if (args[0].is(ValueTag::bool_) && args[0].as_bool()) return Value{};
  // With assertions off a failed one does not stop the story, and the call yields its message
  // argument.
  if (!vm.assertions_on) return args[1];
  std::string_view text;
  // A message with no text form leaves the error with its prefix alone.
  if (!value_text_of(args[1], text)) text = {};
  return vm.runtime_error("Assertion Failed: " + std::string(text));
}

Result<Value> builtin_mstime(Vm& vm, Value*, std::uint64_t) {
  return Value::from_timestamp(vm.io().clock_now(io::Clock::real) / 1000000);
}

Result<Value> builtin_random(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(ListObject * list, list_argument(vm, "random", args[0]));
  // Returns before `Draws` is made, so an empty list leaves the generator's state alone.
  if (list->items.empty()) return Value::nil();
  Draws draws(vm);
  return list->items[static_cast<std::size_t>(draws.bounded64(list->items.size()))];
}

// Folds the internal kinds into fewer names: constant and heap strings are both "string", and
// visits and timestamps are "number". An instance gives the name of its class.
Result<Value> builtin_type_of(Vm&, Value* args, std::uint64_t) {
  Value value = args[0];
  std::string_view name;
  switch (value.tag()) {
    case ValueTag::void_:
    case ValueTag::map_pair:
    case ValueTag::reference: name = "void"; break;
    case ValueTag::nil: name = "nil"; break;
    case ValueTag::bool_: name = "bool"; break;
    case ValueTag::number:
    case ValueTag::visit:
    case ValueTag::timestamp: name = "number"; break;
    case ValueTag::range: name = "range"; break;
    case ValueTag::enum_value: name = "enum"; break;
    case ValueTag::const_string: name = "string"; break;
    case ValueTag::obj: {
      HeapObject* object = value.as_object();
      switch (object->kind) {
        case ObjectKind::string: name = "string"; break;
        case ObjectKind::enum_: name = "enum"; break;
        case ObjectKind::list: name = "list"; break;
        case ObjectKind::map: name = "map"; break;
        case ObjectKind::set: name = "set"; break;
        case ObjectKind::function:
        case ObjectKind::extern_function:
        case ObjectKind::builtin: name = "function"; break;
        case ObjectKind::class_: name = "class"; break;
        // The class name lives as long as the program that owns the class.
        case ObjectKind::instance: name = static_cast<InstanceObject*>(object)->klass->name; break;
        case ObjectKind::anchor: name = "anchor"; break;
        case ObjectKind::map_pair: name = "void"; break;
      }
      break;
    }
  }
  return Value::from_const_string(name);
}

Result<Value> builtin_weighted(Vm& vm, Value* args, std::uint64_t) {
  BH_TRY_ASSIGN(ListObject * items, list_argument(vm, "weighted", args[0]));
  BH_TRY_ASSIGN(ListObject * weights, list_argument(vm, "weighted", args[1]));
  if (items->items.empty() || weights->items.empty()) return Value::nil();
  if (items->items.size() != weights->items.size()) {
    return vm.runtime_error("'weighted' expects items and weights to have the same length, but got " +
                            std::to_string(items->items.size()) + " items and " +
                            std::to_string(weights->items.size()) + " weights");
  }
  std::vector<float> amounts;
  amounts.reserve(weights->items.size());
  float total = 0;
  for (Value weight : weights->items) {
    BH_TRY_ASSIGN(float amount, number_argument(vm, "weighted", weight));
    amounts.push_back(amount);
    total += amount;
  }
  // Written as a negation so that a NaN total, for which every comparison is false, also gives
  // nil.
  if (!(total > 0)) return Value::nil();
  Draws draws(vm);
  float r = draws.fraction() * total;
  // Takes the weights off r until it is used up. For weights 1, 2, 1 and a fraction of 0.5, r
  // starts at 2, becomes 1 and then -1, which picks the second item.
  for (std::size_t j = 0; j < amounts.size(); ++j) {
    r -= amounts[j];
    if (r <= 0) return items->items[j];
  }
  // Rounding in the subtractions can leave r just above 0 after the last weight; the last item
  // then stands in.
  return items->items.back();
}

// The functions index `args` without looking at the count passed to them, so the number in each
// row must match the arguments its function reads.
constexpr Builtin BUILTINS[BUILTIN_CONSTANT_COUNT] = {
    {builtin_rnd, "rnd", 2, false},         {builtin_abs, "abs", 1, false},
    {builtin_rnd01, "rnd01", 0, false},     {builtin_print, "print", 1, false},
    {builtin_round, "round", 1, false},     {builtin_cycle, "cycle", 1, false},
    {builtin_assert, "assert", 2, false},   {builtin_mstime, "mstime", 0, false},
    {builtin_random, "random", 1, false},   {builtin_type_of, "typeOf", 1, false},
    {builtin_shuffle, "shuffle", 1, false}, {builtin_weighted, "weighted", 2, false},
    {builtin_sequence, "sequence", 1, false},
};

void put_le32(std::string& out, std::uint32_t word) {
  // Shifts put the low byte first on every machine, so 0x01020304 becomes 04 03 02 01 and keys do
  // not depend on byte order.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(word >> (8 * i)));
}

void put_le64(std::string& out, std::uint64_t word) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(word >> (8 * i)));
}

}  // namespace

std::span<const Builtin> builtin_table() noexcept { return BUILTINS; }

const Builtin* find_builtin(std::string_view name) noexcept {
  for (const Builtin& row : BUILTINS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The key comes from the items and not from the list object, so two lists with equal content share
// one state, and changing an item normally starts a new one. It is only 32 bits wide, so callers
// must check a stored state against their own list.
std::uint32_t variation_key(std::span<const Value> items) noexcept {
  std::string bytes;
  for (Value item : items) {
    switch (item.tag()) {
      case ValueTag::bool_: bytes.push_back(item.as_bool() ? 1 : 0); break;
      case ValueTag::number: put_le32(bytes, scaled_number_bits(item.as_number())); break;
      case ValueTag::range:
        put_le32(bytes, static_cast<std::uint32_t>(item.range_start()));
        put_le32(bytes, static_cast<std::uint32_t>(item.range_end()));
        break;
      case ValueTag::obj: {
        HeapObject* object = item.as_object();
        // Strings count by their text, so equal strings agree; other objects, nested lists
        // included, count by their id.
        if (object->kind == ObjectKind::string) {
          bytes += static_cast<StringObject*>(object)->text;
        } else {
          bytes.append(object->id.text());
        }
        break;
      }
      case ValueTag::visit: put_le32(bytes, item.as_visit()); break;
      case ValueTag::timestamp: put_le64(bytes, static_cast<std::uint64_t>(item.as_timestamp())); break;
      case ValueTag::const_string: bytes.append(item.as_const_string()); break;
      default: bytes.push_back(static_cast<char>(item.tag())); break;
    }
  }
  return static_cast<std::uint32_t>(io::wyhash(bytes.data(), bytes.size()));
}

VariationState& get_variation_state(VariationStore& store, std::uint32_t key, bool& found) {
  // An existing state is left untouched; a new one is default-made, and `found` tells the caller
  // to fill it in.
  auto [position, inserted] = store.try_emplace(key);
  found = !inserted;
  return position->second;
}

// Does not seed: on a thread that has not drawn yet, `seeded` may still be false.
RandomState& thread_random_state() noexcept { return t_random; }

RandomState& seeded_thread_random_state(io::Io& io) noexcept {
  if (t_random.seeded) return t_random;
  std::byte bytes[8]{};
  std::uint64_t seed = 0;
  if (io.random_bytes(bytes).ok()) {
    // Going from the last byte to the first leaves byte 0 lowest, whatever the machine's byte
    // order.
    for (int i = 7; i >= 0; --i) seed = (seed << 8) | static_cast<std::uint64_t>(bytes[i]);
  } else {
    // Without system entropy the clock provides the seed, so a draw never fails for lack of one.
    seed = static_cast<std::uint64_t>(io.clock_now(io::Clock::real));
  }
  seed_thread_random(seed);
  return t_random;
}

void seed_thread_random(std::uint64_t seed) noexcept {
  t_random.words = io::Xoshiro256pp(seed).state();
  // Keeps the next draw from replacing this seed with entropy, so the same seed repeats the same
  // draws.
  t_random.seeded = true;
}

}  // namespace bh::vm
