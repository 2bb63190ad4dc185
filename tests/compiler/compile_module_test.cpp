// The compile driver end to end: what a program holds after a compilation (builtins,
// anchors, globals, line tables, ids), what a failed one leaves in the module, and the
// guards for large and hostile stories.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>

#include "compile_test_support.h"
#include "compiler/codegen.h"
#include "compiler_fixture.h"
#include "io/hash.h"
#include "io/line_id.h"
#include "lang/include_loader.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace bh::compiler::testing {
namespace compile_module_test {

TEST(CompileModule, EmptyStoryHoldsOnlyTheBuiltins) {
  Compiled compiled = compile_text("");
  ASSERT_TRUE(compiled.program.has_value());
  const vm::CompiledProgram& program = *compiled.program;
  // Only the padding every body ends with, on the first line.
  EXPECT_TRUE(vm::instructions_of(program.code).empty());
  EXPECT_EQ(program.code.size(), vm::CODE_PADDING);
  ASSERT_EQ(program.line_tables.size(), 1u);
  const auto padding = static_cast<std::uint32_t>(vm::CODE_PADDING);
  EXPECT_EQ(program.line_tables[0].ranges, (std::vector<vm::LineRange>{{0, padding, 1}}));
  EXPECT_TRUE(program.global_names.empty());
  EXPECT_EQ(0u, program.main_slot_count);
  // The machine's own builtin rows, natives included, become constants 0 to 12.
  const std::span<const vm::Builtin> table = vm::builtin_table();
  ASSERT_EQ(table.size(), program.constants.size());
  for (std::size_t i = 0; i < program.constants.size(); ++i) {
    SCOPED_TRACE(i);
    const auto* builtin = program.constants[i].object_as<vm::BuiltinObject>();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->row.name, table[i].name);
    EXPECT_EQ(builtin->row.arity, table[i].arity);
    EXPECT_EQ(builtin->row.function, table[i].function);
    EXPECT_TRUE(builtin->id.is_zero());
  }
}

TEST(CompileModule, ManyBoughsKeepTheMainFrameSmall) {
  std::string source;
  for (int i = 0; i < 10000; ++i) {
    source += "=== b" + std::to_string(i) + " {\n  var here = " + std::to_string(i) + "\n  => b" +
              std::to_string((i + 1) % 10000) + "\n}\n";
  }
  Compiled compiled = compile_text(source);
  ASSERT_TRUE(compiled.program.has_value()) << error_name(*compiled.error);
  EXPECT_EQ(1u, compiled.program->main_slot_count);
  EXPECT_EQ(10000u, compiled.program->global_names.size());
}

TEST(CompileModule, VisitCountersComeBeforeVariables) {
  Compiled compiled = compile_text("var early = 1\n=== a {\n fork f {\n  ~ c \"x\" { fin }\n }\n}\nconst late = 2\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto& globals = compiled.program->global_names;
  ASSERT_EQ(5u, globals.size());
  const char* names[] = {"a", "a.f", "a.f.c", "early", "late"};
  for (std::size_t i = 0; i < globals.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(names[i], globals[i].name());
  }
  EXPECT_FALSE(globals[0].is_mutable());
  // Nothing here writes a line ID, so no counter carries one.
  EXPECT_TRUE(globals[0].id().is_zero());
  EXPECT_TRUE(globals[3].is_mutable());
  EXPECT_TRUE(globals[3].id().is_zero());
  EXPECT_FALSE(globals[4].is_mutable());
}

TEST(CompileModule, UnnamedForksAndChoicesAreNamedByTheirLineIds) {
  Compiled compiled = compile_text(
      "=== b {\n fork @AAAAAAAA-00000001 {\n  ~ \"x\" @CCCCCCCC-00000002 { fin }\n  ~ \"y\" @CCCCCCCC-00000003 { fin }\n }\n}\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto& constants = compiled.program->constants;
  const auto* bough = constants[13].object_as<vm::AnchorObject>();
  const auto* fork = constants[14].object_as<vm::AnchorObject>();
  const auto* choice = constants[15].object_as<vm::AnchorObject>();
  ASSERT_TRUE(bough && fork && choice);
  EXPECT_FALSE(bough->has_parent());
  EXPECT_EQ("b.AAAAAAAA-00000001", fork->name());
  EXPECT_TRUE(fork->has_parent());
  EXPECT_EQ(13u, fork->parent);
  EXPECT_EQ("b.AAAAAAAA-00000001.CCCCCCCC-00000002", choice->name());
  EXPECT_EQ(14u, choice->parent);
  EXPECT_EQ("CCCCCCCC-00000002", choice->id.text());
  // A written ID reaches the counter's global name; the unstamped bough has none.
  const auto& globals = compiled.program->global_names;
  ASSERT_EQ(4u, globals.size());
  EXPECT_TRUE(globals[0].id().is_zero());
  EXPECT_EQ("AAAAAAAA-00000001", globals[1].id().text());
  EXPECT_EQ("CCCCCCCC-00000003", globals[3].id().text());
}

// A field default that names a bough takes the bough's anchor while the bough's code is
// still to come: the default is the very anchor of the bough's constant, and it gets the
// entry offset its code is given later.
TEST(CompileModule, AFieldDefaultNamingABoughHoldsItsAnchor) {
  Compiled compiled = compile_text("class Marker {\n place = intro\n}\n=== intro {\n :: \"hello\"\n}\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto& constants = compiled.program->constants;
  ASSERT_GE(constants.size(), 15u);
  const auto* klass = constants[13].object_as<vm::ClassObject>();
  ASSERT_NE(klass, nullptr);
  ASSERT_EQ(1u, klass->fields.size());
  const auto* anchor = constants[14].object_as<vm::AnchorObject>();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor, klass->fields[0].default_value.object_as<vm::AnchorObject>());
  EXPECT_EQ("intro", anchor->name());
  EXPECT_EQ(0u, anchor->visit_global);
  EXPECT_NE(0u, anchor->entry);
}

// The anchors the diverts of a compiled story go to, in code order.
std::vector<std::string_view> divert_targets(const vm::CompiledProgram& program) {
  std::vector<std::string_view> names;
  const std::span<const std::uint8_t> code = vm::instructions_of(program.code);
  for (std::size_t offset = 0; offset < code.size(); offset += vm::opcode_info(code[offset])->size) {
    if (code[offset] != static_cast<std::uint8_t>(vm::OpCode::OP_DIVERT)) continue;
    const auto* anchor = program.constants[vm::read_u32(program.code, offset + 1)].object_as<vm::AnchorObject>();
    names.push_back(anchor != nullptr ? anchor->name() : "?");
  }
  return names;
}

// A divert's path is tried below each element around it, innermost first, then as
// written; a path of several parts is found below an element only when that element holds
// its first part.
TEST(CompileModule, DivertPathsResolveFromTheInnermostElementOut) {
  const std::string elsewhere = "=== b {\n === c {\n  fin\n }\n}\n=== c {\n fin\n}\n";
  struct Case {
    std::string story;
    std::vector<std::string_view> targets;
  } cases[] = {
      {"=== a {\n === b {\n  === c {\n   fin\n  }\n }\n === x {\n  => b.c\n }\n}\n" + elsewhere, {"a.b.c"}},
      {"=== a {\n === c {\n  fin\n }\n === x {\n  => b.c\n  => c\n }\n}\n" + elsewhere, {"b.c", "a.c"}},
      {"=== a {\n === x {\n  => b.c\n  => c\n  => a.x\n }\n}\n" + elsewhere, {"b.c", "c", "a.x"}},
      {"=== a {\n === b {\n  fork f {\n   ~ \"go\" {\n    => b.f\n   }\n  }\n }\n}\n" + elsewhere, {"a.b.f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Compiled compiled = compile_text(c.story);
    ASSERT_TRUE(compiled.program.has_value()) << error_name(*compiled.error);
    EXPECT_EQ(divert_targets(*compiled.program), c.targets);
  }
}

// Unstamped forks and choices are named by the IDs their parse gave them, below their
// enclosing element's name: every sibling, and a bough inside one of them, which a divert
// from inside reaches, and a stamped element after them all.
TEST(CompileModule, UnstampedForksAndChoicesAreNamedBelowTheirElements) {
  Compiled compiled = compile_text(
      "=== b {\n fork {\n  ~ \"x\" { fin }\n  ~ \"y\" {\n   === inner {\n    fin\n   }\n   => inner\n  }\n"
      "  ~ \"z\" { fin }\n }\n fork @FFFFFFFF-00000001 {\n  ~ \"w\" { fin }\n }\n}\n");
  ASSERT_TRUE(compiled.program.has_value()) << (compiled.error ? error_name(*compiled.error) : "");
  const auto& constants = compiled.program->constants;
  std::vector<const vm::AnchorObject*> anchors;
  for (std::uint32_t i = 13; i < constants.size(); ++i) {
    if (const auto* anchor = constants[i].object_as<vm::AnchorObject>()) anchors.push_back(anchor);
  }
  ASSERT_EQ(8u, anchors.size());
  const std::string fork = "b." + std::string(anchors[1]->id.text());
  EXPECT_EQ("b", anchors[0]->name());
  EXPECT_EQ(fork, anchors[1]->name());
  EXPECT_EQ(fork + "." + std::string(anchors[2]->id.text()), anchors[2]->name());
  const std::string second = fork + "." + std::string(anchors[3]->id.text());
  EXPECT_EQ(second, anchors[3]->name());
  EXPECT_EQ(second + ".inner", anchors[4]->name());
  EXPECT_EQ(fork + "." + std::string(anchors[5]->id.text()), anchors[5]->name());
  EXPECT_EQ("b.FFFFFFFF-00000001", anchors[6]->name());
  EXPECT_EQ("b.FFFFFFFF-00000001." + std::string(anchors[7]->id.text()), anchors[7]->name());
  std::set<std::string_view> ids;
  for (const vm::AnchorObject* anchor : anchors) ids.insert(anchor->id.text());
  EXPECT_EQ(8u, ids.size());
  // Each counter's global name is its own anchor's.
  const auto& globals = compiled.program->global_names;
  ASSERT_EQ(8u, globals.size());
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    EXPECT_EQ(i, anchors[i]->visit_global);
    EXPECT_NE(0u, anchors[i]->entry) << anchors[i]->name();
  }
  const std::vector<std::string_view> targets = divert_targets(*compiled.program);
  ASSERT_EQ(1u, targets.size());
  EXPECT_EQ(second + ".inner", targets[0]);
}

TEST(CompileModule, ExternFunctionsGetAnUnboundObjectAfterTheirConstant) {
  Compiled compiled = compile_text("extern fn host |a, b| {\n}\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto& constants = compiled.program->constants;
  ASSERT_EQ(15u, constants.size());
  EXPECT_NE(constants[13].object_as<vm::FunctionObject>(), nullptr);
  const auto* external = constants[14].object_as<vm::ExternFunctionObject>();
  ASSERT_NE(external, nullptr);
  EXPECT_EQ("host", external->name);
  EXPECT_EQ(2, external->arity);
  EXPECT_EQ(nullptr, external->context);
  EXPECT_TRUE(external->id.is_zero());
}

TEST(CompileModule, ObjectIdsFollowTheirRules) {
  Compiled compiled = compile_text(
      "enum Mood { Calm }\nclass A {\n text = \"t\"\n items = List{}\n}\n:: \"fresh\"\n:: \"line\" @LLLLLLLL-00000001\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto& constants = compiled.program->constants;
  const auto* mood = constants[13].object_as<vm::EnumObject>();
  const auto* klass = constants[14].object_as<vm::ClassObject>();
  ASSERT_TRUE(mood && klass);
  EXPECT_EQ(io::line_id_from_seed(io::wyhash("Mood")).text(), mood->id.text());
  EXPECT_FALSE(klass->id.is_zero());
  EXPECT_TRUE(klass->fields[0].default_value.as_object()->id.is_zero());
  EXPECT_FALSE(klass->fields[1].default_value.as_object()->id.is_zero());
  EXPECT_EQ(0u, klass->fields[1].default_value.object_as<vm::ListObject>()->items.capacity());
  // A line's text is a view of the source; its ID is kept in the program's line table.
  EXPECT_TRUE(constants.back().is(vm::ValueTag::const_string));
  const std::optional<vm::ObjectId> line = vm::line_id_of_line(*compiled.program, 1);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ("LLLLLLLL-00000001", line->text());
}

// An unstamped line keeps the fresh ID its statement was parsed with; the compilation
// parses nothing again, and it consumes the tree.
TEST(CompileModule, UnstampedLinesKeepTheirParsedIds) {
  lang::test::MemoryIo io;
  io.add_file("story/main.vesk", ":: \"fresh\"\n:: \"line\" @LLLLLLLL-00000001\n");
  auto module = lang::Module::init(io, "story/main.vesk");
  ASSERT_TRUE(module.ok());
  lang::SourceFile& root = *(*module)->root_file;
  ASSERT_TRUE(lang::loadSource(root).ok());
  ASSERT_TRUE(lang::parse_file(root).ok());
  ASSERT_EQ(root.statements.size(), 2u);
  const io::LineId parsed = root.statements[0].dialogue().line_id();
  Result<vm::CompiledProgram> program = compile_module(**module);
  ASSERT_TRUE(program.ok());
  const std::optional<vm::ObjectId> fresh = vm::line_id_of_line(*program, 0);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(parsed.text(), fresh->text());
  EXPECT_TRUE(root.statements.empty());
  EXPECT_EQ(root.tree, nullptr);
}

// A default taken from another class is that class's own object; freeing the program
// must release it once (the sanitizer build would catch a double free).
TEST(CompileModule, SharedDefaultsAreOwnedOnce) {
  Compiled compiled = compile_text("class A {\n items = List{1}\n}\nclass B {\n items = A.items\n}\n");
  ASSERT_TRUE(compiled.program.has_value());
  const auto* a = compiled.program->constants[13].object_as<vm::ClassObject>();
  const auto* b = compiled.program->constants[14].object_as<vm::ClassObject>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->fields[0].default_value.as_object(), b->fields[0].default_value.as_object());
  compiled.program.reset();
}

TEST(CompileModule, IncludedCodeFormsLineTablesPerFile) {
  Compiled compiled = compile_text("var a = 1\ninclude \"parts/b.vesk\"\nvar c = a\n",
                                   {{"parts/b.vesk", "var b = 2\n"}});
  ASSERT_TRUE(compiled.program.has_value());
  const auto& tables = compiled.program->line_tables;
  ASSERT_EQ(2u, tables.size());
  EXPECT_EQ("main.vesk", tables[0].file_name);
  ASSERT_EQ(2u, tables[0].ranges.size());
  EXPECT_EQ((vm::LineRange{0, 10, 1}), tables[0].ranges[0]);
  // The final OP_END and the padding take the last line's position and so extend its range.
  EXPECT_EQ((vm::LineRange{20, static_cast<std::uint32_t>(31 + vm::CODE_PADDING), 3}), tables[0].ranges[1]);
  EXPECT_EQ("b.vesk", tables[1].file_name);
  EXPECT_EQ((vm::LineRange{10, 20, 1}), tables[1].ranges[0]);
}

// The anchors a story declares file after file, back and forth through its includes, each
// take the line ID of their own statement, in their own file: a written one, or one made
// from that file's parse (an unnamed fork is named by it). A second declaration names the
// first one's file and line, also when it is in another file.
TEST(CompileModule, AnchorsDeclaredAcrossFilesKeepTheirOwnIdsAndPlaces) {
  const std::map<std::string, std::string> others = {
      {"a.vesk", "=== a1 {\n fork {\n  ~ \"x\" { fin }\n }\n}\n\n=== a2\n @AAAAAAAA-00000002 {\n}\n"},
      {"b.vesk", "=== b1 @BBBBBBBB-00000001 {\n fork {\n  ~ \"y\" @BBBBBBBB-00000002 { fin }\n }\n}\n"},
  };
  const std::string main =
      "=== m1 @MMMMMMMM-00000001 {\n}\ninclude \"a.vesk\"\n=== m2 {\n fork {\n  ~ \"z\" { fin }\n }\n}\n"
      "include \"b.vesk\"\n=== m3 @MMMMMMMM-00000003 {\n}\n";
  Compiled compiled = compile_text(main, others);
  ASSERT_TRUE(compiled.program.has_value()) << (compiled.error ? error_name(*compiled.error) : "");
  std::map<std::string, std::string> ids;
  for (const vm::Value constant : compiled.program->constants) {
    if (const auto* anchor = constant.object_as<vm::AnchorObject>()) ids[std::string(anchor->name())] = std::string(anchor->id.text());
  }
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_EQ(ids["m1"], "MMMMMMMM-00000001");
  EXPECT_EQ(ids["a2"], "AAAAAAAA-00000002");
  EXPECT_EQ(ids["b1"], "BBBBBBBB-00000001");
  EXPECT_EQ(ids["m3"], "MMMMMMMM-00000003");
  std::set<std::string> fresh;
  for (const auto& [name, id] : ids) {
    if (name == "m2" || name == "a1") fresh.insert(id);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    // An unnamed element is named by its own ID.
    EXPECT_EQ(name.substr(dot + 1), id) << name;
    if (id.rfind("BBBBBBBB", 0) != 0) fresh.insert(id);
  }
  // The boughs m2 and a1, their forks and choices, and the fork of b1: each its own fresh ID.
  EXPECT_EQ(fresh.size(), 7u);

  Compiled duplicate = compile_text(main + "=== a2 {\n}\n", others);
  ASSERT_TRUE(duplicate.error.has_value());
  const lang::Diagnostic* error = duplicate.first(lang::Severity::error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Bough 'a2' is already declared");
  EXPECT_EQ(error->note, "previous declaration at a.vesk:7");
}

// Lines with one text share its constant, however the files that hold them take turns
// through their includes, and each keeps its own line ID: a written one, or the fresh one
// of its own file's parse. A line that needed unescaping has a text object of its own.
TEST(CompileModule, LinesSharingATextKeepTheirOwnIds) {
  const std::string main =
      ":: \"yes\" @MMMMMMMM-00000001\ninclude \"a.vesk\"\n:: \"yes\"\n:Ada: \"yes\" @MMMMMMMM-00000002\n"
      ":: \"y\\\"es\" @MMMMMMMM-00000003\n:: \"no\"\n";
  Compiled compiled = compile_text(main, {{"a.vesk", ":: \"yes\" @AAAAAAAA-00000001\n:: \"yes\"\n"}});
  ASSERT_TRUE(compiled.program.has_value()) << (compiled.error ? error_name(*compiled.error) : "");
  const vm::CompiledProgram& program = *compiled.program;
  ASSERT_EQ(program.line_texts.size(), 7u);
  std::vector<std::string> ids;
  for (std::uint32_t line = 0; line < program.line_texts.size(); ++line) {
    const std::optional<vm::ObjectId> id = vm::line_id_of_line(program, line);
    ASSERT_TRUE(id.has_value()) << line;
    ids.emplace_back(id->text());
  }
  const std::uint32_t yes = program.line_texts[0];
  for (std::uint32_t line : {1u, 2u, 3u, 4u}) EXPECT_EQ(program.line_texts[line], yes) << line;
  EXPECT_EQ(program.constants[yes].as_const_string(), "yes");
  EXPECT_NE(program.line_texts[5], yes);
  EXPECT_EQ(program.constants[program.line_texts[5]].object_as<vm::StringObject>()->text, "y\"es");
  EXPECT_EQ(program.constants[program.line_texts[6]].as_const_string(), "no");
  EXPECT_EQ(ids[0], "MMMMMMMM-00000001");
  EXPECT_EQ(ids[1], "AAAAAAAA-00000001");
  EXPECT_EQ(ids[4], "MMMMMMMM-00000002");
  EXPECT_EQ(ids[5], "MMMMMMMM-00000003");
  // The fresh IDs of the unstamped lines of a.vesk and main.vesk: all different.
  const std::set<std::string> fresh = {ids[2], ids[3], ids[6]};
  EXPECT_EQ(fresh.size(), 3u);
  for (const std::string& id : fresh) EXPECT_NE(id, vm::ObjectId::zero().text());
  EXPECT_EQ(vm::line_id_of_line(program, 7), std::nullopt);

  // A function's body may be parsed on its own, after the file, with written IDs of its
  // own: its lines keep theirs too.
  Compiled functions = compile_text(
      ":: \"yes\" @MMMMMMMM-00000001\nfn greet || {\n  :: \"yes\" @FFFFFFFF-00000001\n  :: \"no\" @FFFFFFFF-00000002\n}\n"
      "fn part || {\n  :: \"yes\" @FFFFFFFF-00000003\n}\n:: \"yes\" @MMMMMMMM-00000002\n");
  ASSERT_TRUE(functions.program.has_value()) << (functions.error ? error_name(*functions.error) : "");
  std::set<std::string> written;
  for (std::uint32_t line = 0; line < functions.program->line_texts.size(); ++line) {
    const std::optional<vm::ObjectId> id = vm::line_id_of_line(*functions.program, line);
    ASSERT_TRUE(id.has_value()) << line;
    written.emplace(id->text());
  }
  EXPECT_EQ(written, (std::set<std::string>{"MMMMMMMM-00000001", "MMMMMMMM-00000002", "FFFFFFFF-00000001",
                                            "FFFFFFFF-00000002", "FFFFFFFF-00000003"}));
}

TEST(CompileModule, DiagnosticsNameTheFileTheyAreIn) {
  Compiled compiled = compile_text("include \"parts/b.vesk\"\n", {{"parts/b.vesk", "var x = y\n"}});
  ASSERT_TRUE(compiled.error.has_value());
  const lang::Diagnostic* error = compiled.first(lang::Severity::error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ("parts/b.vesk", error->path);
  EXPECT_EQ(1u, error->token.file_index);
}

TEST(CompileModule, IncludeErrorsStopTheCompilation) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
  };
  const Case cases[] = {
      {"missing", {{"main.vesk", "include \"gone.vesk\"\nvar x = 1\n"}}},
      {"circular", {{"main.vesk", "include \"a.vesk\"\n"}, {"a.vesk", "include \"main.vesk\"\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> others = c.files;
    const std::string root = others["main.vesk"];
    others.erase("main.vesk");
    Compiled compiled = compile_text(root, others);
    ASSERT_TRUE(compiled.error.has_value());
    EXPECT_FALSE(compiled.program.has_value());
    EXPECT_NE(compiled.first(lang::Severity::error), nullptr);
  }
}

// Every diagnostic as one line: file, place, severity and text.
std::string describe_diagnostics(const lang::Module& module) {
  std::string out;
  for (const lang::Diagnostic& diagnostic : module.diagnostics) {
    out += std::string(diagnostic.path) + ":" + std::to_string(diagnostic.token.line) + ":" +
           std::to_string(diagnostic.token.column) + " " + std::to_string(static_cast<int>(diagnostic.severity)) + " " +
           diagnostic.message + "\n";
  }
  return out;
}

// The diagnostics of loading the story and parsing every file whole, with no compilation.
std::string whole_parse_diagnostics(const std::string& root, const std::map<std::string, std::string>& others) {
  lang::test::MemoryIo io;
  io.add_file("story/main.vesk", root);
  for (const auto& [path, text] : others) io.add_file("story/" + path, text);
  auto module = lang::Module::init(io, "story/main.vesk");
  if (!module.ok()) return "no module";
  lang::Module& story = **module;
  if (lang::loadSource(*story.root_file).ok() && lang::load_includes(story, *story.root_file).ok()) {
    for (lang::SourceFile* file : story.files) (void)lang::parse_file(*file);
  }
  return describe_diagnostics(story);
}

// A compilation steps over function bodies at first, so it must find a syntax error in
// one and report exactly what a whole parse reports, in the same order, before any
// compilation error.
TEST(CompileModule, SyntaxErrorsInFunctionBodiesAreReportedAsAWholeParseReportsThem) {
  struct Case {
    const char* name;
    std::string root;
    std::map<std::string, std::string> others;
  };
  const Case cases[] = {
      {"in a body", "fn f |a| {\n  var t = \n}\n=== b {\n  :: \"x\"\n}\n", {}},
      {"in a body and after it", "fn f |a| {\n  return (a +\n}\nvar = 3\n", {}},
      {"before a body and in it", "var = 3\nfn f |a| {\n  var t = \n}\n", {}},
      {"two bodies", "fn f || {\n  var = 1\n}\nfn g || {\n  if {\n  }\n}\n", {}},
      {"unterminated string in a body", "fn f || {\n  :: \"open\n}\n", {}},
      {"no closing brace", "fn f || {\n  var t = 1\n", {}},
      {"with a compilation error elsewhere", "=== b {\n}\n=== b {\n}\nfn f || {\n  var t = \n}\n", {}},
      {"in an included file", "include \"part.vesk\"\nfn f || {\n  var = 1\n}\n",
       {{"part.vesk", "fn g || {\n  return (\n}\n"}}},
      {"nested too deep", "fn f || {\n" + std::string(600, '{') + std::string(600, '}') + "\n}\n", {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Compiled compiled = compile_text(row.root, row.others);
    ASSERT_NE(compiled.module, nullptr);
    EXPECT_FALSE(compiled.program.has_value());
    const std::string expected = whole_parse_diagnostics(row.root, row.others);
    EXPECT_NE(expected, "");
    EXPECT_EQ(describe_diagnostics(*compiled.module), expected);
  }
}

// A clock that moves on by a fixed step at every reading.
class TickingIo : public lang::test::MemoryIo {
 public:
  std::int64_t clock_now(io::Clock) override { return m_now += 1000; }

 private:
  std::int64_t m_now = 0;
};

TEST(CompileModule, RecordsTheDurationsOfThePhasesItReached) {
  TickingIo io;
  io.add_file("story/main.vesk", "=== a {\n}\n=== a {\n}\n");
  auto failed = lang::Module::init(io, "story/main.vesk");
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(compile_module(**failed).ok());
  EXPECT_GT((*failed)->total_ns, 0);
  EXPECT_GT((*failed)->parse_ns, 0);
  EXPECT_EQ(0, (*failed)->compile_ns);

  io.add_file("story/ok.vesk", "var x = 1\n");
  auto passed = lang::Module::init(io, "story/ok.vesk");
  ASSERT_TRUE(passed.ok());
  EXPECT_TRUE(compile_module(**passed).ok());
  EXPECT_GT((*passed)->compile_ns, 0);
  EXPECT_EQ((*passed)->load_ns + (*passed)->parse_ns + (*passed)->compile_ns, (*passed)->total_ns);
  EXPECT_EQ(1u, (*passed)->file_count);
  EXPECT_EQ(10u, (*passed)->source_bytes);
}

// Trees deeper than the parser would build (a hand-made chain) meet the compiler's own
// limit with a diagnostic instead of exhausting the stack.
class NestingTest : public CompilerFixture {};

TEST_F(NestingTest, DeepExpressionsAreRefused) {
  HandTree tree(*module, "!true");
  lang::ExprNode leaf;
  leaf.kind = lang::ExprKind::boolean_literal;
  leaf.tag = lang::TokenTag::true_;
  leaf.start = 1;
  leaf.small = 1;
  lang::NodeRef operand = tree.place(leaf);
  for (int i = 0; i < 5000; ++i) {
    lang::ExprNode negation;
    negation.kind = lang::ExprKind::unary;
    negation.tag = lang::TokenTag::bang;
    negation.small = static_cast<std::uint8_t>(lang::UnaryOp::logical_not);
    negation.a = operand;
    operand = tree.place(negation);
  }
  Status status = compile_expression(*compiler, tree.expr(operand));
  ASSERT_FALSE(status.ok());
  ASSERT_FALSE(module->diagnostics.empty());
  EXPECT_EQ("Code is nested too deeply (more than 512 levels)", module->diagnostics.back().message);
  EXPECT_EQ(0, compiler->nesting);
}

}  // namespace compile_module_test
}  // namespace bh::compiler::testing
