/*
 * Loads save documents into freshly compiled stories and checks what reaches the globals, visit
 * counters, heap objects and variation states. A test usually calls fresh(), then load(), and
 * reads globals before any start, when a variable the save did not set is still void. Playing a
 * bough afterwards shows that loaded values win over the story's initial ones. Later tests write
 * the state out again and compare the bytes, or go through the story view to see how a failed load
 * is reported.
 */
#include "runner/save_loader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "runner/save_json.h"
#include "save_fixture.h"
#include "vm/printer.h"

namespace bh::runner {
namespace save_loader_test {

using test::Machine;
using test::StoryFolder;
using test::transcript_of;

// The bough start has a line ID, so saves name its counter by that ID; side has none and is named
// by its bough name. The variables give the tests places to load values into, and their initial
// values are not assigned until the story starts.
constexpr const char* HEROES = R"(class Hero {
    name = "Nobody"
    hp = 10
    bag = List{"bread"}
}
enum Mood { Calm, Nervous, Furious }
var gold = 1
var hero = nil
var mood = Mood.Calm
var party = nil
var other = nil
var bag = List{}
=== start @AAAAAAAA-00000001 {
    :: "gold {gold}"
}
=== side {
    :: "side"
}
)";

class SaveLoaderTest : public ::testing::Test {
 protected:
  // Rewrites main.vesk, compiles it and replaces the machine. The old machine is destroyed, so
  // references, values and object pointers taken from it must not be used after the call.
  Machine& fresh(const std::string& source = HEROES) {
    machine = std::make_unique<Machine>(folder.write("main.vesk", source));
    return *machine;
  }
  Status load(const std::string& document) { return load_story_state(machine->vm(), document); }
  // Prints the value in the printer's form, where numbers carry five decimals: 2 reads as
  // "2.00000". Dialogue drops the trailing zeros, so the same number looks different in a played
  // line.
  std::string text_of(std::string_view global) const { return vm::value_text(machine->global(global)); }

  StoryFolder folder;
  std::unique_ptr<Machine> machine;
};

// A version is optional, a lower one such as -1 is accepted, and a member that names no global is
// skipped.
TEST_F(SaveLoaderTest, DocumentsThatChangeNothing) {
  const char* documents[] = {R"({"__version":2})", "{}", R"({"__version":-1})", R"({"elsewhere":{"number":5}})"};
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    fresh();
    ASSERT_TRUE(load(document).ok());
    // Void here means not loaded, which is what lets the start assign the initial value 1 that the
    // played line shows. Visit counters differ: they read as a count of 0 before the start.
    EXPECT_TRUE(machine->global("gold").is_void());
    EXPECT_EQ(0u, machine->global("start").as_visit());
    EXPECT_EQ((std::vector<std::string>{"gold 1"}), machine->play("start"));
  }
}

// The version has to be an integer no higher than 2; 2.0 and "2" are refused along with 3.
TEST_F(SaveLoaderTest, DocumentsThatAreRefused) {
  struct Case {
    std::string document;
    Error error;
  };
  const Case cases[] = {
      {R"({"__version":3,"gold":{"number":5}})", Error::UnsupportedStateVersion},
      {R"({"__version":2.0,"gold":{"number":5}})", Error::UnsupportedStateVersion},
      {R"({"__version":"2"})", Error::UnsupportedStateVersion},
      {R"({"gold":{"number":5},"gold":{"number":6}})", Error::DuplicateField},
      {R"({"gold":{"number":5})", Error::UnexpectedEndOfInput},
      {R"({"gold":{"number":5}} x)", Error::SyntaxError},
      {R"([{"gold":{"number":5}}])", Error::SyntaxError},
      {R"({"gold":{"string":")" + std::string(SAVE_VALUE_LIMIT + 1, 'x') + R"("}})", Error::ValueTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.substr(0, 60));
    fresh();
    Status loaded = load(c.document);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(c.error, loaded.error());
    // A refused document leaves nothing half loaded, even when a well-formed gold stands before
    // the place of the error.
    EXPECT_TRUE(machine->global("gold").is_void());
  }
}

TEST_F(SaveLoaderTest, GlobalsComeBackAndSurviveTheStart) {
  fresh();
  ASSERT_TRUE(load(R"({"__version":2,"AAAAAAAA-00000001":{"visit":4},"gold":{"number":12.50000},)"
                   R"("side":{"visit":2},"missing":{"number":1}})")
                  .ok());
  // The counter of side is found by its bough name, the one of start by its line ID.
  EXPECT_EQ(2u, machine->global("side").as_visit());
  // The start would set gold to 1, but the loaded 12.5 stays.
  EXPECT_EQ((std::vector<std::string>{"gold 12.5"}), machine->play("start"));
  // Four visits came from the save and playing the bough added the fifth.
  EXPECT_EQ(5u, machine->global("start").as_visit());
}

TEST_F(SaveLoaderTest, VisitCountersFollowTheirLineIdAcrossARename) {
  fresh(R"(=== renamed @AAAAAAAA-00000001 {
    :: "visits {renamed}"
}
)");
  // The line ID brings the 4, and this play makes it 5. The entry under the old name start matches
  // nothing in this story; had it been used, the line would say 10.
  ASSERT_TRUE(load(R"({"AAAAAAAA-00000001":{"visit":4},"start":{"visit":9}})").ok());
  EXPECT_EQ((std::vector<std::string>{"visits 5"}), machine->play("renamed"));
}

TEST_F(SaveLoaderTest, ABoughWithoutALineIdKeepsItsCountAcrossSaveAndLoad) {
  // Every compile gives an unstamped bough a new random line ID; the save must not key the
  // counter by it.
  const std::string path = folder.write("main.vesk", "=== start {\n    :: \"visits {start}\"\n}\n");
  Machine first(path);
  first.play("start");
  const std::string saved = first.document();
  EXPECT_EQ(R"({"__version":2,"start":{"visit":1}})", saved);
  // Compiling the same file again gives the bough another line ID, so the count of 1 can reach
  // this machine by name alone. The second play then makes it 2.
  Machine second(path);
  ASSERT_TRUE(load_story_state(second.vm(), saved).ok());
  EXPECT_EQ((std::vector<std::string>{"visits 2"}), second.play("start"));
}

// An object's ID is also the name of its record in the document. Two references to one ID must
// give one object, or a change made through party would not show in other.
TEST_F(SaveLoaderTest, ReferencesShareOneObjectWithTheSavedId) {
  fresh();
  ASSERT_TRUE(load(R"({"party":{"ref":"LIST0000-00000001"},"other":{"ref":"LIST0000-00000001"},)"
                   R"("bag":{"ref":"NOWHERE0-00000001"},"gold":{"ref":"not an id"},)"
                   R"("LIST0000-00000001":{"list":[{"string":"a"},{"ref":"LIST0000-00000001"}]}})")
                  .ok());
  vm::Value party = machine->global("party");
  ASSERT_TRUE(party.is_object(vm::ObjectKind::list));
  EXPECT_EQ(party.as_object(), machine->global("other").as_object());
  // The object keeps its saved ID, so it can be written under the same name again.
  EXPECT_EQ("LIST0000-00000001", party.as_object()->id.text());
  // The list holds itself.
  const auto* list = party.object_as<vm::ListObject>();
  ASSERT_EQ(2u, list->items.size());
  EXPECT_EQ(party.as_object(), list->items[1].as_object());
  EXPECT_TRUE(machine->global("bag").is_void());  // no such member
  EXPECT_TRUE(machine->global("gold").is_void());  // not a line ID
  // The list stays reachable through the globals, and the collector has to get through the cycle
  // it forms with itself. Reading its size afterwards checks that the items were kept.
  machine->vm().collect_now();
  EXPECT_EQ(2u, party.object_as<vm::ListObject>()->items.size());
}

// The collections a save brings back are counted for what they hold, so the heap limit
// and the collector's threshold see them like the story's own.
TEST_F(SaveLoaderTest, LoadedCollectionsCountWhatTheyHold) {
  // Pairs a collection kind with a function that writes its i-th entry; a map entry needs a key
  // and a value where the others need one value.
  struct Case {
    const char* kind;
    std::string (*entry)(int);
  };
  const Case cases[] = {
      {"list", [](int i) { return R"({"number":)" + std::to_string(i) + "}"; }},
      {"set", [](int i) { return R"({"number":)" + std::to_string(i) + "}"; }},
      {"map", [](int i) { return R"({"key":{"number":)" + std::to_string(i) + R"(},"value":{"number":1}})"; }},
  };
  constexpr int COUNT = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fresh();
    std::string document = std::string(R"({"party":{")") + c.kind + R"(":[)";
    // The numbers differ from entry to entry, so a set or map cannot merge them and really holds
    // 5000.
    for (int i = 0; i < COUNT; ++i) document += (i == 0 ? "" : ",") + c.entry(i);
    document += "]}}";
    // Measured after the machine is built, so the difference leaves out what the story itself had
    // already allocated.
    const std::uint64_t before = machine->vm().heap().live_bytes();
    ASSERT_TRUE(load(document).ok());
    ASSERT_TRUE(machine->global("party").is_object());
    // A lower bound: one value for each entry, without the object's own overhead or a map's second
    // value.
    EXPECT_GE(machine->vm().heap().live_bytes() - before, COUNT * sizeof(vm::Value));
  }
}

// The records stand after the globals that refer to them, so a reference has to be resolved by
// name wherever its record is in the document.
TEST_F(SaveLoaderTest, RecordsAreRebuilt) {
  fresh();
  ASSERT_TRUE(load(R"({"hero":{"ref":"HERO0000-00000001"},"party":{"ref":"MAP00000-00000001"},)"
                   R"("other":{"ref":"SET00000-00000001"},"bag":{"list":[{"number":1},{"number":2}]},)"
                   R"("mood":{"enum_value":{"base":{"ref":"MOOD0000-00000001"},"index":2}},)"
                   R"("HERO0000-00000001":{"instance":{"class_name":"Hero","fields":[)"
                   R"({"name":"name","value":{"string":"Ann"}},{"name":"strength","value":{"number":9}}]}},)"
                   R"("MAP00000-00000001":{"map":[{"key":{"string":"a"},"value":{"number":1}},)"
                   R"({"key":{"string":"a"},"value":{"number":2}},{"key":{"string":"b"},"value":{"nil":null}}]},)"
                   R"("SET00000-00000001":{"set":[{"string":"x"},{"string":"x"},{"string":"y"}]},)"
                   R"("MOOD0000-00000001":{"enum":{"name":"Mood","is_seq":false,"values":["Calm","Nervous","Furious"]}}})")
                  .ok());
  const auto* hero = machine->global("hero").object_as<vm::InstanceObject>();
  ASSERT_NE(nullptr, hero);
  // The instance gets the class the program already has, not a copy built from the record.
  EXPECT_EQ(hero->klass, find_class_constant(machine->program->constants, "Hero"));
  // The fields follow the class as it is now, not the save: strength is unknown to Hero and
  // dropped, while hp and bag are missing from the record and take their defaults.
  ASSERT_EQ(3u, hero->fields.size());
  EXPECT_EQ("Ann", vm::value_text(hero->fields[0]));
  EXPECT_EQ("10.00000", vm::value_text(hero->fields[1]));  // the class's current default
  EXPECT_EQ("List{bread}", vm::value_text(hero->fields[2]));
  // The repeated key a keeps its first place and takes the later value 2. A key with a nil value
  // stays in the map.
  EXPECT_EQ("Map{a:2.00000, b:nil}", text_of("party"));
  EXPECT_EQ("Set{x, y}", text_of("other"));
  EXPECT_EQ("List{1.00000, 2.00000}", text_of("bag"));
  // This list was written inline without an ID, so it gets a new one, which must not begin with
  // zeros.
  EXPECT_FALSE(machine->global("bag").as_object()->id.text().starts_with("0000"));
  // The loaded enum is the program's own, so its members compare equal to the constants.
  fresh(std::string(HEROES) + "=== check {\n    :: \"furious {mood == Mood.Furious}\"\n}\n");
  // Members count from zero, so index 2 in Calm, Nervous, Furious is Furious.
  ASSERT_TRUE(load(R"({"mood":{"enum_value":{"base":{"ref":"MOOD0000-00000001"},"index":2}},)"
                   R"("MOOD0000-00000001":{"enum":{"name":"Mood","is_seq":false,"values":["Calm","Nervous","Furious"]}}})")
                  .ok());
  EXPECT_EQ((std::vector<std::string>{"furious true"}), machine->play("check"));
}

TEST_F(SaveLoaderTest, AnInstanceOfAClassThatIsGoneGetsAClassOfItsOwn) {
  fresh();
  // The story has no class Ghost, so its fields come from the record itself. The last entry has no
  // name and is dropped.
  ASSERT_TRUE(load(R"({"hero":{"instance":{"class_name":"Ghost","fields":[{"name":"boo","value":{"number":1}},)"
                   R"({"name":"boo","value":{"number":2}},{"name":"wail","value":{"string":"oo"}},{"value":{"nil":null}}]}}})")
                  .ok());
  const auto* hero = machine->global("hero").object_as<vm::InstanceObject>();
  ASSERT_NE(nullptr, hero);
  EXPECT_EQ("Ghost", hero->klass->name);
  ASSERT_EQ(2u, hero->klass->fields.size());  // a name given twice is one field; the last value wins
  EXPECT_EQ("2.00000", vm::value_text(hero->fields[0]));
  EXPECT_EQ("oo", vm::value_text(hero->fields[1]));
}

// A bad value does not fail the whole load. It is dealt with where it stands, and the rest of the
// document is still read.
TEST_F(SaveLoaderTest, WhatCannotBeTrustedReadsAsVoidOrIsClamped) {
  fresh();
  ASSERT_TRUE(load(R"({"gold":{"number":"12"},"hero":{"number":1e39},"party":{"list":{"a":1}},)"
                   R"("AAAAAAAA-00000001":{"string":"seven"},"side":{"visit":1.5},)"
                   R"("bag":{"list":[{"ref":"FUNC0000-00000001"},{"visit":-1},{"bool":1}]},)"
                   R"("mood":{"enum_value":{"base":{"ref":"ENUM0000-00000001"},"index":300}},)"
                   R"("other":{"enum_value":{"base":{"ref":"FUNC0000-00000001"},"index":0}},)"
                   R"("FUNC0000-00000001":{"function":{"arity":0,"inst":"","debug":[],"locals_count":0,"is_method":false}},)"
                   R"("ENUM0000-00000001":{"enum":{"name":"Odd","values":["one","two"]}}})")
                  .ok());
  EXPECT_TRUE(machine->global("gold").is_void());
  EXPECT_TRUE(machine->global("hero").is_void());  // beyond the float range
  EXPECT_TRUE(machine->global("party").is_void());
  EXPECT_EQ(0u, machine->global("start").as_visit());  // a counter keeps its count
  // A visit count must be a whole number, so 1.5 leaves the counter at 0.
  EXPECT_EQ(0u, machine->global("side").as_visit());
  // Unusable items become void but keep their place, so the list still has three. The visit of -1
  // wraps to the highest 32-bit count, 4294967295.
  EXPECT_EQ("List{void, visit 4294967295, void}", text_of("bag"));
  vm::Value mood = machine->global("mood");
  // The story declares no enum Odd, yet the value loads: the record supplies the enum with its two
  // members.
  ASSERT_TRUE(mood.is(vm::ValueTag::enum_value));
  EXPECT_EQ(1u, mood.enum_index());  // index 300 keeps its low 8 bits (44), clamped to the last member
  // The base refers to a function record, which is no enum, so the value has nothing to count its
  // index in.
  EXPECT_TRUE(machine->global("other").is_void());
}

// A document whose record i refers to record i + 1 through `record`, for `count` records.
std::string chain(std::string_view prefix, int count, std::string_view record) {
  // IDs are the prefix, a dash and eight digits, such as DEEP0000-00000001. The prefix must itself
  // be eight characters long to match the line ID form used in these saves.
  auto id = [&](int i) { return fmt::format("{}-{:08}", prefix, i); };
  std::string document = R"({"party":{"ref":")" + id(0) + "\"}";
  for (int i = 0; i < count; ++i) {
    // The record is a format string chosen at run time, so its literal braces are doubled and {}
    // takes the next ID. The last record names id(count), which is never written, so the chain
    // ends in a missing record.
    document += ",\"" + id(i) + "\":" + fmt::format(fmt::runtime(record), id(i + 1));
  }
  return document + "}";
}

TEST_F(SaveLoaderTest, DeepChainsOfReferencesEnd) {
  fresh();
  // These records hold nothing but a reference to the next one, so no object is found along the
  // way and party stays void.
  ASSERT_TRUE(load(chain("CHAIN000", 2000, R"({{"ref":"{}"}})")).ok());
  EXPECT_TRUE(machine->global("party").is_void());

  // A list of lists nested far deeper than any stack allows loads, one level per record.
  fresh();
  ASSERT_TRUE(load(chain("DEEP0000", 20000, R"({{"list":[{{"ref":"{}"}}]}})")).ok());
  const vm::HeapObject* level = machine->global("party").as_object();
  int depth = 0;
  // Walks down in a loop, since a recursive walk over 20000 levels could itself overflow the
  // stack.
  while (const auto* list = vm::object_cast<vm::ListObject>(level)) {
    // The last list does hold an item, but its reference led nowhere and it is no object. With
    // 20000 lists there are 19999 steps from the first to the last.
    if (list->items.empty() || !list->items[0].is_object()) break;
    level = list->items[0].as_object();
    ++depth;
  }
  EXPECT_EQ(19999, depth);  // the last list refers to a record that is not there
}

// Of the eight entries four are kept. The key abc is no number, 4294967296 is one past the 32-bit
// range, entry 10 has a fractional position and entry 11 names no known mode.
TEST_F(SaveLoaderTest, VariationStates) {
  fresh();
  ASSERT_TRUE(load(R"({"__variation_state":{"abc":{"cycle":1},"42":{"shuffle":{"index":1,"order":[2,0,1]}},)"
                   R"("7":{"cycle":2,"sequence":5},"8":{"sequence":3},"9":{"shuffle":{"index":1,"order":[0,0,5]}},)"
                   R"("10":{"cycle":1.5},"11":{"nothing":1},"4294967296":{"cycle":1}}})")
                  .ok());
  const vm::VariationStore& states = machine->vm().variation_states;
  ASSERT_EQ(4u, states.size());
  EXPECT_EQ(vm::VariationMode::shuffle, states.at(42).mode);
  EXPECT_EQ(1u, states.at(42).position);
  EXPECT_EQ((std::vector<std::uint32_t>{2, 0, 1}), states.at(42).order);
  // Entry 7 gives both a cycle and a sequence; the cycle is taken, with its position 2.
  EXPECT_EQ(vm::VariationMode::cycle, states.at(7).mode);
  EXPECT_EQ(2u, states.at(7).position);
  EXPECT_EQ(vm::VariationMode::sequence, states.at(8).mode);
  // The order 0, 0, 5 repeats one index and leaves the range of three items. The entry itself is
  // still kept.
  EXPECT_TRUE(states.at(9).order.empty());  // not an arrangement: the next shuffle draws anew
}

// The story is made of cases that are hard to write back: a list that holds itself, a hero in its
// own list of friends, an object as a map key, and 0.1, which has no exact binary form.
TEST_F(SaveLoaderTest, SaveLoadSaveGivesTheSameBytes) {
  const std::string path = folder.write("main.vesk", R"(class Hero {
    name = "Nobody"
    friends = List{}
}
enum Mood { Calm, Nervous }
var gold = 0.1
var hero = new Hero { name = "Ann" }
var mood = Mood.Nervous
var stock = Map{"flour": 2, "jars": List{"jam"}}
var seen = Set{"a", "b"}
var loop = List{}
=== start @AAAAAAAA-00000001 {
    loop.add(loop)
    hero.friends.add(hero)
    stock.add(hero, seen)
    :: "{cycle(List{"x", "y", "z"})} {sequence(List{1, 2})} {shuffle(List{"p", "q", "r"})}"
}
)");
  Machine first(path);
  // Playing first builds the cycles and gives the three variations a state, so the save contains
  // them.
  first.play("start");
  const std::string saved = first.document();
  Machine second(path);
  ASSERT_TRUE(load_story_state(second.vm(), saved).ok());
  // The second machine is not started, so its document shows what the load alone restored. Equal
  // bytes mean that IDs, order and number texts came through unchanged.
  EXPECT_EQ(saved, second.document());
  Machine third(path);
  ASSERT_TRUE(load_story_state(third.vm(), second.document()).ok());
  EXPECT_EQ(saved, third.document());
}

// A failed load is no reason to refuse the story: its error becomes the first transcript line, and
// the story then starts with its own values, so gold is 1.
TEST_F(SaveLoaderTest, TheStoryViewReportsFailedLoadsAndStartsAnyway) {
  const std::string story = folder.write("main.vesk", HEROES);
  struct Case {
    std::string document;
    std::string line;
  };
  const Case cases[] = {
      {R"({"__version":3})", "Error: Failed to load save: error.UnsupportedStateVersion"},
      {R"({"gold":{"number":5},"gold":{"number":6}})", "Error: Failed to load save: error.DuplicateField"},
      {R"({"gold":{"string":")" + std::string(SAVE_VALUE_LIMIT + 1, 'x') + R"("}})",
       "Error: Failed to load save: error.ValueTooLong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string save = folder.write("save.json", c.document);
    StoryView view{io::system_io()};
    open_story(view, story, "start", save);
    // Comparing the whole transcript also shows that the error is reported once and that the 5
    // from the refused document was not used.
    EXPECT_EQ((std::vector<std::string>{c.line, ":: gold 1"}), transcript_of(view));
  }
  StoryView view{io::system_io()};
  open_story(view, story, "start", folder.write("save.json", R"({"gold":{"number":7}})"));
  // A load that succeeds adds no line of its own to the transcript.
  EXPECT_EQ((std::vector<std::string>{":: gold 7"}), transcript_of(view));
}

}  // namespace save_loader_test
}  // namespace bh::runner
