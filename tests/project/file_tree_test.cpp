// The file tree model on real folders: what a listing shows and in which order, opening
// and closing folders with the marks and the selection following their rows, a rescan
// that brings back what the user opened and picked, the fingerprint the periodic check
// compares, and the end of a drag.

#include "project/file_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/hash.h"
#include "project/project_fixture.h"

namespace bh::project {
namespace file_tree_test {

using test::write_text_file;

// Builds real folders under the workspace fixture, roots a FileTree at them and compares the rows
// it shows with expected lists. The rows form one flat list in which a child differs from its
// parent only by depth, so opening or closing a folder shifts every index after it. Marks, the
// selection and the drop target are such indices, which is why the tests read them again after
// each toggle or rescan. Several tests change the disk behind the tree's back, then let a rescan
// or a fresh disk fingerprint notice it.
class FileTreeTest : public test::WorkspaceFolder {
 protected:
  // Folders end in "/"; everything else is a file.
  std::string make_folder(const std::string& name, std::initializer_list<std::string> entries) {
    const std::string root = path(name);
    std::filesystem::create_directories(root);
    for (const std::string& entry : entries) {
      if (entry.ends_with('/')) {
        std::filesystem::create_directories(root + "/" + entry);
      } else {
        write_text_file(root + "/" + entry, "");
      }
    }
    return root;
  }
  // Nothing here asserts that the listing worked, so a root that doesn't exist can be passed too;
  // a test that needs rows must check them itself.
  FileTree tree_at(const std::string& root, std::vector<std::string> extensions = {".vesk"}) {
    FileTree tree;
    tree.extensions = std::move(extensions);
    file_tree_set_root(io(), tree, root);
    return tree;
  }
  static std::vector<std::string> names(const FileTree& tree) {
    std::vector<std::string> out;
    // Two spaces per depth let one comparison check order and nesting together: x.vesk at depth 1
    // reads "  x.vesk".
    for (const FileTreeEntry& row : tree.rows) out.push_back(std::string(row.depth * 2, ' ') + row.name);
    return out;
  }
  // Returns the first row with this name, so names must be unique among the shown rows.
  static std::size_t row_of(const FileTree& tree, std::string_view name) {
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
      if (tree.rows[i].name == name) return i;
    }
    // ASSERT_* can't be used in a function that returns a value, so a missing name is recorded as
    // a failure and the test goes on with row 0.
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
};

TEST_F(FileTreeTest, ListsFoldersFirstThenFilesInByteOrderHidingDotNamesAndOtherExtensions) {
  const std::string root =
      make_folder("p", {"b/", "A/", "b.vesk", "a.vesk", "Z.vesk", "x.txt", ".hidden.vesk", ".git/"});
  const FileTree tree = tree_at(root);
  // Byte order puts capitals before small letters: 'Z' (0x5A) comes before 'a' (0x61).
  EXPECT_EQ(names(tree), (std::vector<std::string>{"A", "b", "Z.vesk", "a.vesk", "b.vesk"}));
  EXPECT_EQ(tree.rows[0], (FileTreeEntry{"A", root + "/A", 0, true, false}));
  EXPECT_EQ(tree.rows[2], (FileTreeEntry{"Z.vesk", root + "/Z.vesk", 0, false, false}));
  EXPECT_EQ(tree.fingerprint, tree_fingerprint(tree.rows));

  // A prefix sorts first; an empty extension lists every file.
  const FileTree every = tree_at(make_folder("q", {"ab", "a", "a.b"}), {""});
  // '.' (0x2E) is below 'b' (0x62), so "a.b" comes before "ab".
  EXPECT_EQ(names(every), (std::vector<std::string>{"a", "a.b", "ab"}));
}

TEST_F(FileTreeTest, ALocalizationFolderHidesOnlyBesideItsStoryFileInTheFilesView) {
  // intro.locales disappears only when intro.vesk lies beside it and .vesk is among the listed
  // extensions. With {".md"} the story file isn't shown, so its folder stays visible.
  struct Case {
    std::initializer_list<std::string> entries;
    std::vector<std::string> extensions;
    std::vector<std::string> listed;
  } cases[] = {
      {{"intro.locales/", "intro.vesk", "other.locales/"}, {".vesk"}, {"other.locales", "intro.vesk"}},
      {{"intro.locales/"}, {".vesk"}, {"intro.locales"}},
      {{".locales/", "intro.vesk"}, {".vesk"}, {"intro.vesk"}},
      {{"intro.locales/", "intro.vesk", "Mara.md"}, {".md"}, {"intro.locales", "Mara.md"}},
      // Rows before a hidden one keep their names and paths.
      {{"lib/", "main.locales/", "main.vesk", "a.vesk"}, {".vesk"}, {"lib", "a.vesk", "main.vesk"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case gets its own folder, p0, p1 and so on, so that entries of one case can't show up
    // in the next.
    const FileTree tree = tree_at(make_folder("p" + std::to_string(n++), c.entries), c.extensions);
    EXPECT_EQ(names(tree), c.listed);
    // A row whose name and path came from different entries after a hidden one was dropped would
    // fail here.
    for (const FileTreeEntry& row : tree.rows) EXPECT_TRUE(row.path.ends_with("/" + row.name)) << row.path;
  }
}

TEST_F(FileTreeTest, MarksAndTheSelectionFollowTheirRowsAcrossExpandAndCollapse) {
  const std::string root = make_folder("p", {"a/", "a/x.vesk", "a/y.vesk", "b/", "b/z.vesk", "c.vesk"});
  FileTree tree = tree_at(root);
  ASSERT_EQ(names(tree), (std::vector<std::string>{"a", "b", "c.vesk"}));
  // Marks are kept in marking order, not sorted: c.vesk first, then a.
  tree.marked = {2, 0};
  tree.selected = 1;

  ASSERT_TRUE(toggle_tree_dir(io(), tree, 0).ok());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"a", "  x.vesk", "  y.vesk", "b", "c.vesk"}));
  EXPECT_TRUE(tree.rows[0].expanded);
  // Opening a inserts two rows after row 0, so c.vesk moves from 2 to 4 and the selected b from 1
  // to 3, while a stays at 0.
  EXPECT_EQ(tree.marked, (std::vector<std::size_t>{4, 0}));
  EXPECT_EQ(tree.selected, 3u);

  // Collapsing a folder above the selection keeps the same row selected; one holding a
  // marked and selected row drops both.
  tree.marked = {2, 4};
  tree.selected = 2;
  ASSERT_TRUE(toggle_tree_dir(io(), tree, 0).ok());
  // Row 2 was y.vesk, which went with its folder; c.vesk moved back from 4 to 2.
  EXPECT_EQ(tree.marked, (std::vector<std::size_t>{2}));
  EXPECT_FALSE(tree.selected.has_value());

  tree.selected = 2;
  ASSERT_TRUE(toggle_tree_dir(io(), tree, 0).ok());
  ASSERT_TRUE(toggle_tree_dir(io(), tree, 0).ok());
  EXPECT_EQ(tree.rows[*tree.selected].name, "c.vesk");

  // A file row and a row past the end change nothing.
  ASSERT_TRUE(toggle_tree_dir(io(), tree, 2).ok());
  ASSERT_TRUE(toggle_tree_dir(io(), tree, 99).ok());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"a", "b", "c.vesk"}));
}

TEST_F(FileTreeTest, ARescanOpensNestedFoldersAgainAndKeepsMarksOnRowsThatStillExist) {
  const std::string root = make_folder("p", {"a/", "a/inner/", "a/inner/deep.vesk", "a/gone.vesk", "b.vesk"});
  FileTree tree = tree_at(root);
  ASSERT_TRUE(toggle_tree_dir(io(), tree, row_of(tree, "a")).ok());
  ASSERT_TRUE(toggle_tree_dir(io(), tree, row_of(tree, "inner")).ok());
  ASSERT_EQ(names(tree), (std::vector<std::string>{"a", "  inner", "    deep.vesk", "  gone.vesk", "b.vesk"}));
  tree.marked = {row_of(tree, "b.vesk"), row_of(tree, "gone.vesk"), row_of(tree, "deep.vesk")};
  tree.selected = row_of(tree, "gone.vesk");

  // The row count stays at five and new.vesk takes index 3, where gone.vesk was. A rescan that
  // kept bare indices would therefore mark and select the wrong file.
  std::filesystem::remove(root + "/a/gone.vesk");
  write_text_file(root + "/a/inner/new.vesk", "");
  ASSERT_TRUE(rescan_file_tree(io(), tree).ok());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"a", "  inner", "    deep.vesk", "    new.vesk", "b.vesk"}));
  EXPECT_TRUE(tree.rows[0].expanded);
  EXPECT_TRUE(tree.rows[1].expanded);
  EXPECT_EQ(tree.marked, (std::vector<std::size_t>{4, 2})) << "in their first marking order";
  EXPECT_FALSE(tree.selected.has_value());
  EXPECT_EQ(tree.fingerprint, tree_fingerprint(tree.rows));
}

TEST_F(FileTreeTest, TheFingerprintHashesNamesKindsAndDepthsAndFollowsOnlyWhatIsShown) {
  std::vector<FileTreeEntry> rows = {{"a", "/a", 0, true, true}, {"b.vesk", "/a/b.vesk", 258, false, false}};
  // Each row adds its name, one byte for folder or file, and the depth as two bytes, low byte
  // first: 258 is 0x0102, hence 02 01. Path and expanded state are left out. The explicit lengths
  // 4 and 9 keep the zero bytes, at which a plain literal would end.
  const std::string stream = std::string("a\x01\x00\x00", 4) + std::string("b.vesk\x00\x02\x01", 9);
  EXPECT_EQ(tree_fingerprint(rows), io::wyhash(stream));

  const std::string root = make_folder("p", {"open/", "open/one.vesk", "shut/", "shut/two.vesk"});
  FileTree tree = tree_at(root);
  ASSERT_TRUE(toggle_tree_dir(io(), tree, row_of(tree, "open")).ok());
  EXPECT_EQ(tree.fingerprint, tree_fingerprint(tree.rows));
  EXPECT_EQ(disk_fingerprint(io(), tree).value(), tree.fingerprint);

  // Collapsed folders are never listed, so a change inside one goes unseen.
  write_text_file(root + "/shut/three.vesk", "");
  EXPECT_EQ(disk_fingerprint(io(), tree).value(), tree.fingerprint);
  write_text_file(root + "/open/four.vesk", "");
  EXPECT_NE(disk_fingerprint(io(), tree).value(), tree.fingerprint);
  // Content never counts.
  ASSERT_TRUE(rescan_file_tree(io(), tree).ok());
  write_text_file(root + "/open/four.vesk", "written");
  EXPECT_EQ(disk_fingerprint(io(), tree).value(), tree.fingerprint);
}

TEST_F(FileTreeTest, ALinkToAFolderIsNeverAFolderSoALoopEnds) {
  const std::string root = make_folder("p", {"sub/", "sub/a.vesk"});
  // The loop has no listed extension and so gets no row, while link.vesk below does and appears as
  // a plain file.
  std::filesystem::create_directory_symlink(root, root + "/sub/loop");
  std::filesystem::create_directory_symlink(root + "/sub", root + "/link.vesk");
  FileTree tree = tree_at(root);
  ASSERT_TRUE(toggle_tree_dir(io(), tree, row_of(tree, "sub")).ok());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"sub", "  a.vesk", "link.vesk"}));
  EXPECT_FALSE(tree.rows[2].is_dir);
  ASSERT_TRUE(rescan_file_tree(io(), tree).ok());
  EXPECT_EQ(tree.rows.size(), 3u);
}

TEST_F(FileTreeTest, AMissingRootListsNothingAndADropNeedsADrag) {
  FileTree tree = tree_at(path("missing"));
  EXPECT_TRUE(tree.rows.empty());
  EXPECT_EQ(tree.root, path("missing"));

  tree = tree_at(make_folder("p", {"dest/", "a.vesk"}));
  EXPECT_FALSE(take_tree_drop_target(tree).has_value());
  tree.drag = {0, 3.0f, 4.0f, true};
  // Folders come first, so row 0 is dest. Taking the target also ends the drag.
  EXPECT_EQ(take_tree_drop_target(tree), tree.rows[0].path);
  EXPECT_FALSE(tree.drag.dragging);
  // Row 7 is past the end of a two-row tree.
  tree.drag = {7, 0, 0, true};
  EXPECT_EQ(take_tree_drop_target(tree), tree.root) << "no valid target drops into the root";
  tree.drag = {std::nullopt, 0, 0, true};
  EXPECT_EQ(take_tree_drop_target(tree), tree.root);
}

// A file opened by name becomes the tree's one chosen row, its folders opened to show
// it; a file the tree cannot show leaves nothing chosen.
TEST_F(FileTreeTest, RevealingAPathOpensItsFoldersAndChoosesItsRow) {
  const std::string root = make_folder("p", {"a.vesk", "lib/", "lib/deep/", "lib/deep/x.vesk", "lib/y.vesk"});
  FileTree tree = tree_at(root);
  tree.selected = row_of(tree, "a.vesk");
  tree.marked = {row_of(tree, "a.vesk")};

  EXPECT_TRUE(reveal_tree_path(io(), tree, root + "/lib/deep/x.vesk"));
  EXPECT_EQ(names(tree), (std::vector<std::string>{"lib", "  deep", "    x.vesk", "  y.vesk", "a.vesk"}));
  EXPECT_EQ(tree.selected, row_of(tree, "x.vesk"));
  EXPECT_EQ(tree.marked, std::vector<std::size_t>{row_of(tree, "x.vesk")});

  // The last path begins with the root's text but lies in a sibling folder, ".../px/a.vesk"
  // against ".../p", so comparing prefixes without the separator would accept it.
  for (const std::string& elsewhere : {root + "/gone.vesk", path("other/a.vesk"), root + "x/a.vesk"}) {
    SCOPED_TRACE(elsewhere);
    // Set again for each path, because the failed reveal before it cleared both.
    tree.selected = 0;
    tree.marked = {0};
    EXPECT_FALSE(reveal_tree_path(io(), tree, elsewhere));
    EXPECT_FALSE(tree.selected.has_value());
    EXPECT_TRUE(tree.marked.empty());
  }
}

}  // namespace file_tree_test
}  // namespace bh::project
